/*
 * Loads two of Qt's message catalogues into the application, at most once per process.
 */
#include "qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace wren {

void installQtTranslations()
{
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    // qtbase holds the dialogs; qtdeclarative the Quick controls' few texts.
    for (const char *catalogue : {"qtbase", "qtdeclarative"}) {
        // The application owns the translator and frees it at exit. One whose catalogue fails to
        // load is deleted at once, and the loop goes on to the next.
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(chinese, QString::fromLatin1(catalogue), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
        } else {
            delete translator;
        }
    }
}

} // namespace wren
