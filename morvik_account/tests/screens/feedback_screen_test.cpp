/*
 * Runs the feedback form and its history against a fake server and a fake file picker, with real
 * files written to the fixture's directory. Pictures pass from the picker into the view model, are
 * uploaded one by one to the URLs the server hands out, and their public URLs then travel in the
 * submitted form. Log lines are written through UnifiedLog before a flow starts, so the tests can
 * tell whether an excerpt was attached or exported. Server replies and picker results have to be
 * set before the flow that takes them.
 */
#include "test_registry.h"

#include "screen_fixture.h"

#include "log/unified_log.h"
#include "ui/screens/feedback_screen.h"

using namespace morvik;
using kittest::formOf;
using wrenly::testing::FakeHttpServer;

// The feedback page against the fake maker server: screenshots within their
// limits, the submission with its uploads and log excerpt, and the history.
class FeedbackScreenTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kittest::ScreenFixture> f;

    // Fills the file with the letter x, so it is no real picture. The sizes are what count, and
    // the types expected below can come from nothing but the file names.
    QString writeFile(const QString &name, qint64 size)
    {
        const QString path = f->root.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(size, 'x'));
        return path;
    }

private Q_SLOTS:
    void init() { f = std::make_unique<kittest::ScreenFixture>(); }
    void cleanup() { f.reset(); }

    // Of the files picked only as many as there are free slots are read; one
    // byte over 2 MiB is skipped with its name, exactly 2 MiB is taken.
    void screenshotsWithinTheirLimits()
    {
        const QString exact = writeFile(QStringLiteral("Exact.PNG"), kMaxFeedbackImageBytes);
        const QString over = writeFile(QStringLiteral("over.jpg"), kMaxFeedbackImageBytes + 1);
        const QString small = writeFile(QStringLiteral("small"), 10);
        const QString late = writeFile(QStringLiteral("late.webp"), 10);
        FeedbackViewModel feedback;
        // Four files for three slots. late.webp falls outside the limit, and over.jpg uses up one
        // of the three places before its size rules it out, so two pictures remain and one slot
        // stays free.
        f->files.picked = {exact, over, small, late};
        QCoro::waitFor(feedback.pickFlow());
        // The fake picker records the limit it was given, which is the number of free slots.
        QCOMPARE(f->files.limits, QList<int>{3});
        QCOMPARE(f->ui.snackBars.last().text, QStringLiteral("单张图片不能超过 2MB，已跳过 over.jpg"));
        QCOMPARE(feedback.pickedImages().size(), size_t(2));
        QCOMPARE(feedback.pickedImages()[0].fileName, QStringLiteral("Exact.PNG"));
        QCOMPARE(feedback.pickedImages()[0].mime, QStringLiteral("image/png"));
        QCOMPARE(feedback.pickedImages()[0].bytes.size(), kMaxFeedbackImageBytes);
        // A file name without an extension is replaced as a whole, so the upload still has a name
        // and a matching type.
        QCOMPARE(feedback.pickedImages()[1].fileName, QStringLiteral("screenshot.jpg"));

        // With two pictures held the limit is 3 - 2 = 1, so late.webp is taken and small is left
        // out.
        f->files.picked = {late, small};
        QCoro::waitFor(feedback.pickFlow());
        QCOMPARE(f->files.limits.last(), 1);
        QCOMPARE(feedback.pickedImages().size(), size_t(3));
        QCOMPARE(feedback.pickedImages()[2].mime, QStringLiteral("image/webp"));
        // With no slot free the user is told so and the picker is not opened: the recorded limits
        // still number two.
        QCoro::waitFor(feedback.pickFlow());
        QCOMPARE(f->ui.snackBars.last().text, QStringLiteral("最多上传 3 张截图"));
        QCOMPARE(f->files.limits.size(), 2);
    }

    // Two screenshots are uploaded in order, then the report goes out with
    // both and the log excerpt; the form empties, the kind stays.
    void problemReportWithTwoScreenshots()
    {
        // Written before the submission so that the excerpt has a line to be recognised by.
        UnifiedLog::warn(QStringLiteral("Reader"), QStringLiteral("page failed to load"));
        // The upload URLs point back at the fake server, which lets the test inspect the uploaded
        // bytes. The public URLs are merely passed on in the form and never fetched.
        const std::string putBase = f->server.baseUrl().toString().toStdString() + "/put/";
        // Each picture takes two calls, a POST that hands out its URLs and a PUT with the bytes.
        // Numbering the paths shows which picture went where.
        for (const char *name : {"1", "2"}) {
            const OrderedJson answer = {
                {"code", 600},
                {"data", {{"uploadUrl", putBase + name}, {"publicUrl", "https://cdn/" + std::string(name) + ".png"}}}};
            f->server.enqueue("POST", "/api/feedback/upload-url", FakeHttpServer::Response::json(answer.dump()));
            f->server.enqueue("PUT", std::string("/put/") + name, FakeHttpServer::Response::text("", 200));
        }
        f->server.enqueue("POST", "/api/feedback/submit", FakeHttpServer::Response::json(R"({"code":600,"data":{"id":"f1"}})"));

        FeedbackViewModel feedback;
        f->files.picked = {writeFile(QStringLiteral("one.png"), 100), writeFile(QStringLiteral("two.jpg"), 200)};
        QCoro::waitFor(feedback.pickFlow());
        // A title made of spaces counts as empty. The check comes before the uploads, so the
        // pictures already picked cause no request either.
        feedback.setProperty("title", QStringLiteral("   "));
        feedback.setProperty("content", QStringLiteral("打开就退"));
        QCoro::waitFor(feedback.submitFlow());
        QCOMPARE(f->ui.snackBars.last().text, QStringLiteral("标题和内容必须填写"));
        QVERIFY(f->server.requests().empty());

        feedback.setProperty("title", QStringLiteral(" 闪退 "));
        feedback.setProperty("contact", QStringLiteral(" me@x.com "));
        QCoro::waitFor(feedback.submitFlow());
        QCOMPARE(f->ui.snackBars.last().text, QStringLiteral("已收到你的反馈，右上角「我的反馈」可看处理进展"));
        // The 100 bytes are those of one.png, which proves that the first picture picked took the
        // first URL handed out.
        QCOMPARE(f->server.requestsTo("/put/1").at(0).body.size(), size_t(100));
        QCOMPARE(f->server.requestsTo("/put/2").at(0).header("Content-Type"), std::string("image/jpeg"));
        const auto form = formOf(f->server.requestsTo("/api/feedback/submit").at(0));
        QCOMPARE(form.at("title"), std::string("闪退"));
        QCOMPARE(form.at("contact"), std::string("me@x.com"));
        QCOMPARE(form.at("kind"), std::string("0"));
        QVERIFY(QString::fromStdString(form.at("logs")).contains(QStringLiteral("page failed to load")));
        // The form carries the public URL, not the one used for uploading, under keys indexed in
        // the order of picking.
        QCOMPARE(form.at("attachments[0][url]"), std::string("https://cdn/1.png"));
        QCOMPARE(form.at("attachments[1][url]"), std::string("https://cdn/2.png"));
        QCOMPARE(form.at("attachments[1][name]"), std::string("two.jpg"));
        QVERIFY(feedback.property("title").toString().isEmpty());
        QVERIFY(feedback.property("contact").toString().isEmpty());
        QVERIFY(feedback.pickedImages().empty());
        QCOMPARE(feedback.kind(), 0);
        QVERIFY(!feedback.submitting());
    }

    // A suggestion sends no log even with the option on; a failed upload
    // keeps the form.
    void suggestionSendsNoLogAndFailuresKeepTheForm()
    {
        // A log line exists on purpose: without it an empty logs field would prove nothing.
        UnifiedLog::warn(QStringLiteral("Reader"), QStringLiteral("page failed to load"));
        f->server.enqueue("POST", "/api/feedback/submit", FakeHttpServer::Response::json(R"({"code":600,"data":{"id":"f1"}})"));
        // No picture is picked in this test, so this 502 hits the submission itself, not an
        // upload.
        f->server.enqueue("POST", "/api/feedback/submit", FakeHttpServer::Response::text("<html>", 502));
        FeedbackViewModel feedback;
        feedback.setKind(1);
        feedback.setProperty("title", QStringLiteral("想要夜间模式"));
        feedback.setProperty("content", QStringLiteral("晚上看书刺眼"));
        QCoro::waitFor(feedback.submitFlow());
        QCOMPARE(formOf(f->server.requestsTo("/api/feedback/submit").at(0)).at("logs"), std::string());

        // The successful submission has emptied the form, so both required fields are filled in
        // again.
        feedback.setProperty("title", QStringLiteral("再来一次"));
        feedback.setProperty("content", QStringLiteral("内容"));
        QCoro::waitFor(feedback.submitFlow());
        QCOMPARE(f->ui.snackBars.last().text, QStringLiteral("网络异常，请稍后再试"));
        QCOMPARE(feedback.property("title").toString(), QStringLiteral("再来一次"));
    }

    // A failed load sets an error, and the next successful one has to clear it along with filling
    // the list.
    void historyListsWhatWasSent()
    {
        f->server.enqueue("POST", "/api/feedback/list", FakeHttpServer::Response::text("<html>", 502));
        // The escaped slashes are valid JSON and come out plain. Of the two attachments the file:
        // URL must be dropped, status 5 becomes its label, and a creation time of 0 gives an empty
        // text rather than a date in 1970.
        f->server.enqueue("POST", "/api/feedback/list", FakeHttpServer::Response::json(
            R"({"code":600,"data":{"list":[{"title":"闪退","status":5,"reply":"已修复","createdAt":0,)"
            R"("attachments":[{"url":"https:\/\/cdn\/1.png","mime":"image/png","kind":"image"},{"url":"file:\/\/\/etc\/passwd","kind":"image"}]}]}})"));
        FeedbackHistoryViewModel history;
        QCoro::waitFor(history.loadFlow());
        QCOMPARE(history.error(), QStringLiteral("网络异常，请稍后再试"));
        QCoro::waitFor(history.loadFlow());
        QVERIFY(history.error().isEmpty());
        QCOMPARE(history.items().size(), 1);
        const QVariantMap item = history.items().at(0).toMap();
        QCOMPARE(item.value(QStringLiteral("statusLabel")).toString(), QStringLiteral("已处理"));
        QCOMPARE(item.value(QStringLiteral("time")).toString(), QString());
        QCOMPARE(item.value(QStringLiteral("images")).toStringList(), QStringList{QStringLiteral("https://cdn/1.png")});
    }

    void prefillAndExport()
    {
        FeedbackViewModel feedback;
        // Nobody is signed in here, so there is no address to offer and the contact stays empty.
        QCoro::waitFor(feedback.prefillFlow());
        QVERIFY(feedback.property("contact").toString().isEmpty());

        UnifiedLog::info(QStringLiteral("Reader"), QStringLiteral("opened a book"));
        const QString target = f->root.filePath(QStringLiteral("saved-log.txt"));
        // Stands in for the user's choice in the save dialog; the export has to write to this
        // path.
        f->files.savePath = target;
        QCoro::waitFor(feedback.exportFlow());
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(saved.readAll());
        // The exported text names the app and its version and build besides the log lines, so a
        // saved log can be matched to a release.
        QVERIFY(text.contains(QStringLiteral("应用：Wrenly")));
        QVERIFY(text.contains(QStringLiteral("应用版本：0.3.7 (50)")));
        QVERIFY(text.contains(QStringLiteral("opened a book")));
    }
};

WRENLY_TEST(FeedbackScreenTest)
#include "feedback_screen_test.moc"
