#include "journey_books.h"

#include "reader_page_harness.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QStandardPaths>

namespace wren::testing {

Book journeyBook(JourneyApp &app, const QString &title)
{
    // Generated once per run; each journey reads its own copy.
    static const QString generated = [] {
        const QString path = QDir::temp().filePath(QStringLiteral("wrenly-journey-%1.epub").arg(QCoreApplication::applicationPid()));
        if (!makeReaderBook(path, QStringLiteral("test"))) {
            qFatal("journeys: the book could not be generated");
        }
        return path;
    }();
    return app.importBook(generated, title);
}

std::function<bool(QQuickItem *)> shelfCell(const QString &bookId)
{
    return [bookId](QQuickItem *item) {
        return item->objectName().startsWith(QLatin1String("shelfBook_"))
               && item->property("book").toMap().value(QStringLiteral("id")).toString() == bookId;
    };
}

} // namespace wren::testing
