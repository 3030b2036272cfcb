// Runs the Qt Quick tests in this folder against the real QML modules, on the
// shell's test services (a real UI host, settings in a temporary folder).

#include "features/library/book_importer.h"
#include "features/library/widgets/edit_book_sheet.h"
#include "quick_test_setup.h"

#include <QImage>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Morvik_UiPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_UiPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_NotebookPlugin)

using namespace wren;

// What the QML tests drive in C++: an awaited edit sheet, the theme, the
// sandboxed library.
class TestSupport : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString editOutcome READ editOutcome NOTIFY editOutcomeChanged)

public:
    explicit TestSupport(ShellTestServices &services)
        : m_services(services)
    {
    }

    QString editOutcome() const { return m_editOutcome; }

    Q_INVOKABLE void setThemeDark(bool dark) { m_services.theme->setMode(dark ? ThemeMode::Dark : ThemeMode::Light); }

    // Awaits the edit sheet as a view model would; the outcome reads
    // "open", then "draft:<title>|<author>" or "none".
    Q_INVOKABLE void editBook(const QString &title, const QString &author)
    {
        setEditOutcome(QStringLiteral("open"));
        QCoro::connect(showEditBookSheet(*m_services.uiHost, title, author), this,
                       [this](const std::optional<BookMetadataDraft> &draft) {
                           setEditOutcome(draft ? QStringLiteral("draft:") + draft->title + QLatin1Char('|') + draft->author
                                                : QStringLiteral("none"));
                       });
    }

    // Imports a generated EPUB with this title into the sandboxed library.
    Q_INVOKABLE void importBook(const QString &title)
    {
        const QString path = m_services.librarySandbox.sourcePath(title + QStringLiteral(".epub"));
        testing::writeEpub(path, testing::packageXml(title, QStringLiteral("作者"), {}));
        BookRepository repository = m_services.librarySandbox.repository();
        BookImporter importer(repository);
        QCoro::waitFor(importer.importBook(path));
    }
    Q_INVOKABLE QStringList storedTitles() const
    {
        QStringList titles;
        for (const Book &book : m_services.librarySandbox.storage->books()) {
            titles.append(book.title);
        }
        return titles;
    }
    // The files in the library's "books" folder.
    Q_INVOKABLE int bookFileCount() const
    {
        return int(QDir(m_services.librarySandbox.dataDirectory() + QStringLiteral("/books")).entryList(QDir::Files).size());
    }
    Q_INVOKABLE QStringList openedBooks() const { return m_services.openedBooks; }

    // An address on this machine that counts the connections made to it: a
    // picture a text item fetches shows up here.
    Q_INVOKABLE QString trapUrl(const QString &name)
    {
        if (!m_trap.isListening()) {
            m_trap.listen(QHostAddress::LocalHost);
            connect(&m_trap, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket *socket = m_trap.nextPendingConnection()) {
                    ++m_trapConnections;
                    socket->deleteLater();
                }
            });
        }
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_trap.serverPort()).arg(name);
    }
    Q_INVOKABLE int trapConnections() const { return m_trapConnections; }
    // A local picture 600 pixels high, as a file address: a text item that
    // reads it grows to its height.
    Q_INVOKABLE QString tallLocalPicture()
    {
        const QString path = m_files.filePath(QStringLiteral("tall.png"));
        QImage picture(40, 600, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(path);
        return QUrl::fromLocalFile(path).toString();
    }

Q_SIGNALS:
    void editOutcomeChanged();

private:
    void setEditOutcome(const QString &outcome)
    {
        m_editOutcome = outcome;
        Q_EMIT editOutcomeChanged();
    }

    ShellTestServices &m_services;
    QString m_editOutcome;
    QTcpServer m_trap;
    int m_trapConnections = 0;
    QTemporaryDir m_files;
};

int main(int argc, char **argv)
{
    return runQuickTests(argc, argv, "reader_wren_ui_quick_tests",
                         [](ShellTestServices &services) { return std::make_unique<TestSupport>(services); });
}

#include "quick_test_main.moc"
