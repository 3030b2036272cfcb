/*
 * Checks how a stored cloud credential becomes a shell command and a prompt for an AI agent, and
 * how the page's view model shows, copies and pushes from it. Three small builders make the
 * credentials. The first suite hands them straight to ReaderCloudCliPath and compares exact text;
 * the second puts them behind the callbacks of a Page and drives reload(), copyPrompt() and
 * pushTask(). reload() has to run before the page leaves its loading state, so the tests load
 * first and then look at the block, the copied texts and the snack bars.
 */
#include "test_gate.h"
#include "test_registry.h"

#include "snack_texts.h"

#include "features/settings/screens/agent_access_view_model.h"
#include "features/settings/screens/agent_setup_prompt.h"
#include "ui/host/fake_ui_host.h"
#include "ui/screen_services.h"

#include <QCoro/QCoroSignal>
#include <QFile>

using namespace wren;

namespace {

// workDir becomes a field only when it isn't empty. Without it the root directory falls back to
// DaVerevo, as readiness() checks. An empty password still puts the field in place, which gives a
// credential that exists but isn't ready.
morvik::CloudCredential webdav(const QString &password, const QString &workDir = {})
{
    morvik::OrderedJson fields{{"serverUrl", "https://dav.jianguoyun.com/dav/"},
                               {"username", "reader@example.com"},
                               {"password", morvik::toStd(password)}};
    if (!workDir.isEmpty()) {
        fields["workDir"] = morvik::toStd(workDir);
    }
    return morvik::CloudCredential(QStringLiteral("webdav"), std::move(fields));
}

// The endpoint has a blank at each end, while s3Command_data() expects it without them, so every
// row there also covers trimming.
morvik::CloudCredential s3(morvik::OrderedJson extra = morvik::OrderedJson::object())
{
    morvik::OrderedJson fields{{"endpoint", " https://oss-cn-hangzhou.aliyuncs.com "},
                               {"bucket", "wrenly-books"},
                               {"accessKey", "AK"},
                               {"secretKey", "S/K+"}};
    // Extras are laid over the base fields: a new key such as region is added, and a key already
    // present would take the extra's value.
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        fields[it.key()] = it.value();
    }
    return morvik::CloudCredential(QStringLiteral("s3"), std::move(fields));
}

// Complete as a credential, yet not ready for a prompt. This keeps the two conditions apart: a
// page holding it can push but has no prompt to copy.
morvik::CloudCredential baidu()
{
    return morvik::CloudCredential(QStringLiteral("baidu"),
                                   morvik::OrderedJson{{"accessToken", "token"}, {"refreshToken", "refresh"}});
}

} // namespace

class AgentSetupPromptTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Expected words follow POSIX single quoting. Nothing expands between single quotes, and a
    // single quote can't be escaped there, so the word has to close, add \' and open again. Blanks
    // around the value are dropped before quoting.
    void quoting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("word");
        QTest::newRow("plain") << QStringLiteral("abc") << QStringLiteral("'abc'");
        // An empty value still gives a pair of quotes. Without it the shell would see no argument
        // and take the next option for the value.
        QTest::newRow("empty") << QString() << QStringLiteral("''");
        QTest::newRow("only blanks") << QStringLiteral("  \t ") << QStringLiteral("''");
        QTest::newRow("surrounding blanks go") << QStringLiteral("  a b  ") << QStringLiteral("'a b'");
        // The C++ literal doubles the backslash. The word itself is 'a', then \', then 'b', which
        // the shell joins into a'b.
        QTest::newRow("single quote") << QStringLiteral("a'b") << QStringLiteral("'a'\\''b'");
        QTest::newRow("quotes at the ends") << QStringLiteral("'x'") << QStringLiteral("''\\''x'\\'''");
        QTest::newRow("double quote and dollar stay literal")
            << QStringLiteral("\"$HOME\" `id`") << QStringLiteral("'\"$HOME\" `id`'");
        // The last line feed counts as a surrounding blank and goes; the one between a and b
        // stays.
        QTest::newRow("inner newline kept inside the word") << QStringLiteral("a\nb\n") << QStringLiteral("'a\nb'");
        QTest::newRow("non-ASCII") << QStringLiteral("密码 ✓ 😀") << QStringLiteral("'密码 ✓ 😀'");
    }
    void quoting()
    {
        QFETCH(QString, value);
        QFETCH(QString, word);
        QCOMPARE(ReaderCloudCliPath::shellQuote(value), word);
    }

    void webdavPromptMatchesTheGoldenText()
    {
        // The directory macro must expand to a string literal, since it is joined with the file
        // name at compile time.
        QFile golden(QStringLiteral(WRENLY_SETTINGS_GOLDEN_DIR "/agent_prompt_webdav.txt"));
        // Opened without QIODevice::Text, so line ends are compared as stored: a golden file with
        // CRLF line ends would not match.
        QVERIFY(golden.open(QIODevice::ReadOnly));
        const QString expected = QString::fromUtf8(golden.readAll());
        const std::optional<QString> prompt =
            ReaderCloudCliPath::buildPrompt(AgentCloudInfo(webdav(QStringLiteral(" a'b c "), QStringLiteral("/Books/Agent/"))));
        QVERIFY(prompt);
        QCOMPARE(*prompt, expected);
        // 26 lines besides the command's six continuation lines, and a final line feed.
        QCOMPARE(prompt->count(QLatin1Char('\n')), 26 + 6);
    }

    // The column called tail holds the whole expected command. head and end are the same in all
    // rows; only the region and path style lines between them vary. The comparison is exact, so
    // the order of options and the continuation backslashes count too.
    void s3Command_data()
    {
        QTest::addColumn<morvik::CloudCredential>("credential");
        QTest::addColumn<QString>("tail");
        const QString head = QStringLiteral("morvik-reader config init \\\n  --cloud-type s3 \\\n"
                                            "  --endpoint 'https://oss-cn-hangzhou.aliyuncs.com' \\\n"
                                            "  --bucket 'wrenly-books' \\\n  --access-key 'AK' \\\n  --secret-key 'S/K+' \\\n");
        const QString end = QStringLiteral("  --root-dir 'DaVerevo' \\\n  --timezone Asia/Shanghai");
        QTest::newRow("no region, no path style") << s3() << head + QStringLiteral("  --force-path-style false \\\n") + end;
        // A region of blanks counts as none: the --region line is left out instead of being
        // written with an empty word.
        QTest::newRow("blank region")
            << s3({{"region", "  "}}) << head + QStringLiteral("  --force-path-style false \\\n") + end;
        QTest::newRow("region and path style")
            << s3({{"region", "cn-hangzhou"}, {"pathStyle", true}})
            << head + QStringLiteral("  --region 'cn-hangzhou' \\\n  --force-path-style true \\\n") + end;
        QTest::newRow("path style stored as text") << s3({{"pathStyle", "true"}})
                                                   << head + QStringLiteral("  --force-path-style true \\\n") + end;
        // The value goes unquoted onto a command line: anything else is false.
        QTest::newRow("hostile path style") << s3({{"pathStyle", "true; rm -rf ~"}})
                                            << head + QStringLiteral("  --force-path-style false \\\n") + end;
    }
    void s3Command()
    {
        QFETCH(morvik::CloudCredential, credential);
        QFETCH(QString, tail);
        QCOMPARE(ReaderCloudCliPath::configInitCommand(AgentCloudInfo(credential)), tail);
    }

    void readiness()
    {
        QVERIFY(ReaderCloudCliPath::isReady(webdav(QStringLiteral("x"))));
        QVERIFY(ReaderCloudCliPath::isReady(s3()));
        // All three field names are present here; the empty password alone makes the credential
        // not ready.
        QVERIFY(!ReaderCloudCliPath::isReady(webdav(QString())));
        // Baidu tokens never go into a prompt.
        QVERIFY(baidu().isComplete());
        QVERIFY(!ReaderCloudCliPath::isReady(baidu()));
        // An unsupported credential gives no prompt at all, not a partly filled one.
        QCOMPARE(ReaderCloudCliPath::buildPrompt(AgentCloudInfo(baidu())), std::nullopt);
        QCOMPARE(AgentCloudInfo(webdav(QStringLiteral("x"))).rootDir, QStringLiteral("DaVerevo"));
    }
};

// Runs the view model against callbacks that read the Page's own fields, so a test changes an
// answer by assigning a field before the next call.
class AgentAccessViewModelTest : public QObject
{
    Q_OBJECT

    struct Page
    {
        // Order matters: services points to host, and model is given the address of services.
        // Members are destroyed in reverse, so model goes before both.
        morvik::FakeUiHost host;
        ScreenServices services{ScreenServices::Parts{&host, nullptr, nullptr, {}, nullptr}};
        AgentAccessViewModel model;
        std::optional<morvik::CloudCredential> credential;
        std::optional<QDateTime> lastSync;
        QStringList copied;
        int pushes = 0;
        std::function<QCoro::Task<bool>()> push = []() -> QCoro::Task<bool> { co_return true; };

        Page()
        {
            // The callbacks capture this, so a Page has to stay at one address while its model can
            // call them.
            AgentAccessOps ops;
            ops.currentCredential = [this]() -> QCoro::Task<std::optional<morvik::CloudCredential>> {
                // co_return of a named value moves from it: hand over a copy.
                std::optional<morvik::CloudCredential> current = credential;
                co_return current;
            };
            ops.lastSyncAt = [this] { return lastSync; };
            ops.pushSnapshot = [this]() -> QCoro::Task<bool> {
                // Counted before the push runs, so a push still held by a gate is already
                // included. push is looked up on each call, which lets a test replace it later.
                ++pushes;
                co_return co_await push();
            };
            ops.copyText = [this](const QString &text) { copied.append(text); };
            model.setServices(&services);
            model.setOps(std::move(ops));
        }
        QStringList messages() const { return snackTexts(host); }
    };

private Q_SLOTS:
    // Pushing needs a complete credential; a prompt also needs a kind the command supports. Hence
    // the row that is blocked and can still push.
    void blockFollowsTheCredential_data()
    {
        QTest::addColumn<std::optional<morvik::CloudCredential>>("credential");
        QTest::addColumn<QString>("block");
        QTest::addColumn<bool>("canPush");
        QTest::newRow("none") << std::optional<morvik::CloudCredential>() << QStringLiteral("setup") << false;
        QTest::newRow("incomplete") << std::optional(webdav(QString())) << QStringLiteral("setup") << false;
        QTest::newRow("baidu") << std::optional(baidu()) << QStringLiteral("blocked") << true;
        QTest::newRow("webdav") << std::optional(webdav(QStringLiteral("pw"))) << QStringLiteral("prompt") << true;
    }
    void blockFollowsTheCredential()
    {
        QFETCH(std::optional<morvik::CloudCredential>, credential);
        QFETCH(QString, block);
        QFETCH(bool, canPush);
        Page page;
        page.credential = credential;
        // The credential is already set, but the page reports loading until reload() has asked for
        // it.
        QCOMPARE(page.model.block(), QStringLiteral("loading"));
        QCoro::waitFor(page.model.reload());
        QCOMPARE(page.model.block(), block);
        QCOMPARE(page.model.canPush(), canPush);
        QCOMPARE(page.model.prompt().isEmpty(), block != QLatin1String("prompt"));
    }

    void copyAndLastSync()
    {
        Page page;
        page.credential = webdav(QStringLiteral("pw"));
        // One-digit month, day and hour show the padding: 3 and 7 are written as they are, 9:05
        // becomes 09:05. Local time keeps the expected text independent of the machine's time
        // zone.
        page.lastSync = QDateTime(QDate(2026, 3, 7), QTime(9, 5), Qt::LocalTime);
        page.model.copyPrompt(); // nothing to copy before loading
        QVERIFY(page.copied.isEmpty());
        QCoro::waitFor(page.model.reload());
        QCOMPARE(page.model.lastSyncText(), QStringLiteral("上次同步：3 月 7 日 09:05"));
        page.model.copyPrompt();
        QCOMPARE(page.copied, QStringList{page.model.prompt()});
        QCOMPARE(page.messages(), QStringList{QStringLiteral("已复制，去粘贴给你的 AI Agent")});
        QCOMPARE(page.host.snackBars.first().duration, std::chrono::milliseconds(4000));
    }

    void pushRunsOnceAtATimeAndReportsItsEnd()
    {
        Page page;
        page.credential = baidu();
        QCoro::waitFor(page.model.reload());
        wren::testing::TestGate gate;
        // A coroutine lambda's captures live in the closure, not in the coroutine's frame.
        // page.push may therefore be replaced only after this push has ended, as happens below.
        page.push = [&gate]() -> QCoro::Task<bool> {
            co_await qCoro(&gate, &wren::testing::TestGate::opened);
            co_return true;
        };
        // A QCoro task starts running when it is called and goes on to its first suspension, so
        // pushing() is already true on the next line.
        QCoro::Task<> first = page.model.pushTask();
        QVERIFY(page.model.pushing());
        // The gate is still closed here. If the second call queued behind the first instead of
        // returning, this wait would not end.
        QCoro::waitFor(page.model.pushTask()); // ignored while the first runs
        QCOMPARE(page.pushes, 1);
        gate.open();
        QCoro::waitFor(std::move(first));
        QVERIFY(!page.model.pushing());
        QCOMPARE(page.model.block(), QStringLiteral("blocked"));

        page.push = []() -> QCoro::Task<bool> {
            // The co_return after the throw makes this lambda a coroutine, so the exception is
            // kept in the task and reaches the view model when it awaits the result.
            throw std::runtime_error("网络不可用");
            co_return false;
        };
        QCoro::waitFor(page.model.pushTask());
        // A false result isn't an exception: it gets its own message about an incomplete drive.
        page.push = []() -> QCoro::Task<bool> { co_return false; };
        QCoro::waitFor(page.model.pushTask());
        QCOMPARE(page.messages(), (QStringList{QStringLiteral("已把最新读书快照推到云盘"), QStringLiteral("推送失败：网络不可用"),
                                               QStringLiteral("推送失败：还没有配置完整的云盘")}));
        // Only the failures are drawn in the error colour.
        QList<bool> alarmed;
        for (const morvik::SnackBar &bar : page.host.snackBars) {
            alarmed.append(bar.background == QColor(0xD5, 0x48, 0x3A));
        }
        QCOMPARE(alarmed, (QList<bool>{false, true, true}));
    }
};

WRENLY_TEST(AgentSetupPromptTest)
WRENLY_TEST(AgentAccessViewModelTest)
#include "agent_access_test.moc"
