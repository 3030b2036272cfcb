// Runs the Qt Quick test of the sync screens against the real QML modules and
// the window's UI host, on a real sync over the in-memory drive.

#include "../sync_test_support.h"
#include "features/agent/sync/sync_indicator_feed.h"
#include "quick_test_setup.h"

#include <QtQml/qqmlextensionplugin.h>

#include <stdexcept>

Q_IMPORT_QML_PLUGIN(Morvik_UiPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_UiPlugin)

using namespace wren;

// What the QML test drives in C++: the drive set up or failing, and a book
// changed on this device.
class TestSupport : public QObject
{
    Q_OBJECT

public:
    explicit TestSupport(ShellTestServices &services)
    {
        m_device.onBackend = [this](morvik::MemoryCloudBackend &backend) {
            backend.beforeCall = [this](QString, QString) -> QCoro::Task<> {
                if (m_failing) {
                    throw std::runtime_error("云盘暂时无法访问");
                }
                co_return;
            };
        };
        m_feed = std::make_unique<SyncIndicatorFeed>(services.sync, *m_device.sync, *services.uiHost);
    }

    // Applies a cloud drive; its first pass runs on its own.
    Q_INVOKABLE void connectDrive()
    {
        m_device.credential = testing::memoryCredential();
        QCoro::waitFor(m_device.controller().applyCredential(m_device.credential));
    }
    Q_INVOKABLE void setFailing(bool failing) { m_failing = failing; }
    // A book that waits for upload.
    Q_INVOKABLE void addBook(const QString &title)
    {
        Book book;
        book.id = QStringLiteral("book-") + QString::number(++m_books);
        book.title = title;
        book.addedAt = m_device.box.clock.now();
        QCoro::waitFor(m_device.repository().appendBooks({book}));
        QCoro::waitFor(m_device.state().markLocalChange(SyncTable::books, book.id));
    }

private:
    testing::SyncDevice m_device;
    std::unique_ptr<SyncIndicatorFeed> m_feed;
    bool m_failing = false;
    int m_books = 0;
};

int main(int argc, char **argv)
{
    return runQuickTests(argc, argv, "reader_wren_sync_quick_tests",
                         [](ShellTestServices &services) { return std::make_unique<TestSupport>(services); });
}

#include "sync_quick_test_main.moc"
