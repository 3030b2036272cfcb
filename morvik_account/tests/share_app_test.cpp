/*
 * Checks sharing the app's text through a callback or, without one, through the clipboard, and
 * reads the log back to see what was recorded. The log is set up once for the whole class, so
 * entries pile up from one test to the next.
 */
#include "test_registry.h"

#include "log/unified_log.h"
#include "services/share_app.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTemporaryDir>

using namespace morvik;

namespace {

MorvikAccountConfig config()
{
    MorvikAccountConfig config;
    config.appCode = QStringLiteral("reader");
    config.appName = QStringLiteral("Wrenly");
    config.shareSlogan = QStringLiteral("一字一句安静读书的阅读器");
    config.docsUrlTemplate = QStringLiteral("https://example.com/{app}/");
    return config;
}

// Matches the whole message and searches all recent entries, including those of earlier tests.
std::vector<OrderedJson> entries(const char *message)
{
    std::vector<OrderedJson> found;
    for (const auto &entry : QCoro::waitFor(UnifiedLog::readRecent())) {
        if (entry.value("message", "") == message) {
            found.push_back(entry);
        }
    }
    return found;
}

} // namespace

class ShareAppTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase()
    {
        // The folder has to be configured before init(). A temporary one keeps old entries out of
        // the counts.
        UnifiedLog::configure(DataFolders::underRoot(m_dir.path()));
        QCoro::waitFor(UnifiedLog::init(QStringLiteral("0.3.7")));
    }

    void sharesTheAppTextWithItsSubject()
    {
        QString sharedText;
        QString sharedSubject;
        QCoro::waitFor(presentShareAppSheet(config(), [&](const QString &text, const QString &subject) {
            sharedText = text;
            sharedSubject = subject;
        }));
        QCOMPARE(sharedText, config().resolvedShareText());
        QVERIFY(sharedText.contains(QStringLiteral("https://example.com/reader/")));
        QCOMPARE(sharedSubject, QStringLiteral("推荐 Wrenly"));
        const auto behaviour = entries("share_app");
        QCOMPARE(behaviour.size(), size_t(1));
        // Compares exact bytes, so key order and spacing count too.
        QCOMPARE(dumpJson(behaviour[0]["input"]), QByteArray("{\"app\":\"reader\",\"custom_text\":false}"));
    }

    void clipboardIsTheDefaultAndFailuresAreLogged()
    {
        QVERIFY(QCoro::waitFor(presentShareAppSheet(config())));
        QCOMPARE(QGuiApplication::clipboard()->text(), config().resolvedShareText());

        // The exception must not reach the caller: it becomes a false result and one error entry.
        QVERIFY(!QCoro::waitFor(presentShareAppSheet(config(), [](const QString &, const QString &) {
            throw std::runtime_error("no share target");
        })));
        const auto errors = entries("调起系统分享失败");
        QCOMPARE(errors.size(), size_t(1));
        QCOMPARE(errors[0]["tag"], "share_app");
    }
};

WRENLY_TEST(ShareAppTest)
#include "share_app_test.moc"
