/*
 * Drives FeedbackService over HTTP against a local fake server and checks both what it sends and
 * how it reads the answers. init() builds the chain of fixture, HTTP host, session storage,
 * account service and feedback service, where later objects use earlier ones. A test queues an
 * answer for a method and path, settles the service's task into an outcome, then looks at its
 * value or its FeedbackException message and at the requests the server recorded. Answers must be
 * queued before the call that uses them.
 */
#include "test_registry.h"

#include "kit_fixture.h"
#include "network/http_host.h"
#include "platform/platform_identity.h"
#include "services/account_service.h"
#include "services/feedback_service.h"
#include "services/session_storage.h"

using namespace morvik;
using wrenly::testing::FakeHttpServer;

namespace {

// Code 600 marks success. The id is a number here, but the service returns it as text.
const char *kSubmitted = R"({"code":600,"data":{"id":77}})";
// Deliberately uneven: a padded device type, an attachment with an empty url, a size given as
// text, a list item that isn't an object, and an object with nothing but a negative status.
const char *kListAnswer = R"({"code":600,"data":{"list":[{"title":"t","status":2,"deviceType":" Android ",)"
                          R"("attachments":[{"url":""},{"url":"https://c/1","size":"5"}]},3,{"status":-1}]}})";

// The right digits in the wrong type: submit must not take this for success.
const char *kTextCode = R"({"code":"600"})";
const char *kRefused = R"({"code":601,"msg":"太频繁"})";

// The url is pasted into the JSON without escaping, so it must not contain quotes or backslashes.
FakeHttpServer::Response uploadUrlAnswer(const std::string &uploadUrl)
{
    return FakeHttpServer::Response::json(R"({"code":600,"data":{"uploadUrl":")" + uploadUrl
                                          + R"(","publicUrl":"https://cdn/p.png"}})");
}

FeedbackAttachment attachment(int i)
{
    // The size differs per attachment, 11 for the first and 12 for the second, so a mix-up would
    // show in the encoded body.
    return FeedbackAttachment{QStringLiteral("https://cdn/%1.png").arg(i), QStringLiteral("s%1.png").arg(i),
                              QStringLiteral("image/png"), 10 + i, QStringLiteral("image")};
}

} // namespace

class FeedbackServiceTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kittest::KitFixture> f;
    // Declared in the order they depend on each other, since each service is built from objects
    // above it.
    std::unique_ptr<HttpHost> host;
    std::unique_ptr<SessionStorage> storage;
    std::unique_ptr<AccountService> accounts;
    std::unique_ptr<FeedbackService> service;

    QString failureOf(const kittest::Outcome<QString> &outcome)
    {
        const auto error = kittest::errorOf<FeedbackException>(outcome);
        // The marker text makes a success or another kind of exception fail the comparison instead
        // of dereferencing a null pointer.
        return error ? error->msg() : QStringLiteral("<no feedback error>");
    }

    FeedbackSubmission submission(const QString &title = QStringLiteral("闪退"))
    {
        // Values are given by position, so they depend on the order of the struct's fields. The
        // spaces around the contact are there to be trimmed.
        return FeedbackSubmission{{}, QStringLiteral(" me@x.com "), QStringLiteral("打开就退"), 0, QStringLiteral("L"), title};
    }

    void answerUploadUrl(const std::string &uploadUrl)
    {
        f->server.enqueue("POST", "/api/feedback/upload-url", uploadUrlAnswer(uploadUrl));
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<kittest::KitFixture>();
        host = std::make_unique<HttpHost>(f->config.apiBaseUrl);
        storage = std::make_unique<SessionStorage>(*f->preferences, f->credentials, f->clock, QStringLiteral("1023"));
        accounts = std::make_unique<AccountService>(f->config, host->client(), *storage);
        service = std::make_unique<FeedbackService>(f->config, *accounts, host->client());
    }
    void cleanup()
    {
        // Reverse order of creation, so no service outlives something it was built from.
        service.reset();
        accounts.reset();
        storage.reset();
        host.reset();
        f.reset();
    }

    void submitSendsTheBracketEncodedBody()
    {
        // The saved session is where token=tk in the expected body comes from.
        QCoro::waitFor(storage->saveSession(AccountSession{.email = QStringLiteral("a@x.com"), .token = QStringLiteral("tk")}));
        // The device id isn't a fixed value, so it is read from the same storage the service uses
        // and built into the expected body.
        const QString deviceId = QCoro::waitFor(storage->getDeviceId());
        f->server.enqueue("POST", "/api/feedback/submit", FakeHttpServer::Response::json(kSubmitted));
        FeedbackSubmission sent = submission();
        sent.attachments = {attachment(1), attachment(2)};
        const auto outcome = kittest::settle(service->submit(sent));
        QCOMPARE(outcome.value, std::optional<QString>(QStringLiteral("77")));
        const QString body = QString::fromStdString(f->server.requestsTo("/api/feedback/submit").at(0).body);
        // Comparing the whole body pins the field order, the trimmed contact, the UTF-8 percent
        // encoding and the attachment keys, where [0][url] becomes %5B0%5D%5Burl%5D.
        QCOMPARE(body, QStringLiteral("appId=1023&deviceId=") + deviceId
                           + QStringLiteral("&title=%E9%97%AA%E9%80%80&content=%E6%89%93%E5%BC%80%E5%B0%B1%E9%80%80"
                                            "&contact=me%40x.com&token=tk&appVersion=0.3.7&deviceType=")
                           + platformName()
                           + QStringLiteral("&kind=0&logs=L"
                                            "&attachments%5B0%5D%5Burl%5D=https%3A%2F%2Fcdn%2F1.png"
                                            "&attachments%5B0%5D%5Bname%5D=s1.png"
                                            "&attachments%5B0%5D%5Bmime%5D=image%2Fpng"
                                            "&attachments%5B0%5D%5Bsize%5D=11"
                                            "&attachments%5B0%5D%5Bkind%5D=image"
                                            "&attachments%5B1%5D%5Burl%5D=https%3A%2F%2Fcdn%2F2.png"
                                            "&attachments%5B1%5D%5Bname%5D=s2.png"
                                            "&attachments%5B1%5D%5Bmime%5D=image%2Fpng"
                                            "&attachments%5B1%5D%5Bsize%5D=12"
                                            "&attachments%5B1%5D%5Bkind%5D=image"));
    }

    void submitChecksItsFieldsBeforeAnyRequest()
    {
        const QString thirty(30, QLatin1Char('x'));
        f->server.enqueue("POST", "/api/feedback/submit", FakeHttpServer::Response::json(kSubmitted));
        // The title limit of 30 applies after trimming: 33 characters with 3 outer spaces pass,
        // while 31 letters below don't.
        QVERIFY(kittest::settle(service->submit(submission(QStringLiteral("  ") + thirty + QStringLiteral(" ")))).ok());
        QCOMPARE(failureOf(kittest::settle(service->submit(submission(thirty + QLatin1Char('x'))))),
                 QStringLiteral("内容超出长度限制，请精简后再提交"));
        QCOMPARE(failureOf(kittest::settle(service->submit(submission(QStringLiteral("   "))))),
                 QStringLiteral("标题和内容必须填写"));
        FeedbackSubmission tooMany = submission();
        tooMany.attachments = {attachment(1), attachment(2), attachment(3), attachment(4)};
        QCOMPARE(failureOf(kittest::settle(service->submit(tooMany))), QStringLiteral("最多只能添加 3 个附件"));
        // Just the first submission reached the server, so the three refusals happened before
        // sending.
        QCOMPARE(f->server.requestsTo("/api/feedback/submit").size(), size_t(1));
    }

    void answersAreReadStrictly()
    {
        struct Case
        {
            FakeHttpServer::Response response;
            QString expected;
        };
        // JSON sent as plain text is still read, while blank text, an array and a text code each
        // fail with their own message. A refusal shows the server's msg, and the 502 page gives
        // the general network message.
        const std::vector<Case> cases{
            {FakeHttpServer::Response::text(kSubmitted), QStringLiteral("77")},
            {FakeHttpServer::Response::text("  "), QStringLiteral("网络返回为空，请稍后再试")},
            {FakeHttpServer::Response::json("[1]"), QStringLiteral("网络返回格式异常，请稍后再试")},
            {FakeHttpServer::Response::json(kTextCode), QStringLiteral("提交失败，请稍后再试")},
            {FakeHttpServer::Response::json(kRefused), QStringLiteral("太频繁")},
            {FakeHttpServer::Response::text("<html>", 502, "text/html"), QStringLiteral("网络异常，请稍后再试")},
        };
        for (const Case &c : cases) {
            f->server.enqueue("POST", "/api/feedback/submit", c.response);
            const auto outcome = kittest::settle(service->submit(submission()));
            // One expected column serves both results: the id on success, the error message
            // otherwise.
            QCOMPARE(outcome.ok() ? *outcome.value : failureOf(outcome), c.expected);
        }
    }

    void attachmentLimitIsInclusive()
    {
        // The upload goes to the fake server itself, so plain http is accepted for this local
        // address, unlike the remote http url in the next test.
        const std::string putUrl = f->server.baseUrl().toString().toStdString() + "/put/shot";
        answerUploadUrl(putUrl);
        f->server.enqueue("PUT", "/put/shot", FakeHttpServer::Response::text("", 200));
        // Exactly at the limit, which must still be accepted; the size check on the PUT below
        // shows that all bytes were sent.
        const QByteArray exact(int(FeedbackService::kImageLimit), 'a');
        const auto uploaded = kittest::settle(service->uploadAttachment(exact, QStringLiteral("s.png"), QStringLiteral("image/png")));
        QVERIFY(uploaded.ok());
        QCOMPARE(uploaded.value->url, QStringLiteral("https://cdn/p.png"));
        QCOMPARE(uploaded.value->kind, QStringLiteral("image"));
        const auto put = f->server.requestsTo("/put/shot");
        QCOMPARE(put.size(), size_t(1));
        QCOMPARE(qint64(put[0].body.size()), FeedbackService::kImageLimit);
        QCOMPARE(put[0].header("Content-Type"), std::string("image/png"));

        const auto tooBig = kittest::settle(
            service->uploadAttachment(exact + 'b', QStringLiteral("s.png"), QStringLiteral("image/png")));
        QCOMPARE(kittest::errorOf<FeedbackException>(tooBig)->msg(), QStringLiteral("单张图片不能超过 2MB"));
        // Still one request from the first upload: the image that is one byte too large is refused
        // before an upload url is asked for.
        QCOMPARE(f->server.requestsTo("/api/feedback/upload-url").size(), size_t(1));

        answerUploadUrl(putUrl);
        f->server.enqueue("PUT", "/put/shot", FakeHttpServer::Response::text("", 200));
        // 4 MiB is over the image limit but passes, because that limit doesn't apply to a PDF. The
        // kind follows from the MIME type.
        const auto pdf = kittest::settle(service->uploadAttachment(QByteArray(4 * 1024 * 1024, 'p'), QStringLiteral("a.pdf"),
                                                                   QStringLiteral("application/pdf")));
        QCOMPARE(pdf.value->kind, QStringLiteral("file"));
    }

    void uploadGoesOnlyToASafeUrl()
    {
        // An empty url, plain http to a remote host and a file url are each refused with the same
        // message.
        for (const std::string &url : {std::string(""), std::string("http://example.com/put"), std::string("file:///etc/passwd")}) {
            answerUploadUrl(url);
            const auto outcome = kittest::settle(
                service->uploadAttachment(QByteArray("x"), QStringLiteral("s.png"), QStringLiteral("image/png")));
            QCOMPARE(kittest::errorOf<FeedbackException>(outcome)->msg(), QStringLiteral("上传凭证异常，请稍后再试"));
        }
        QVERIFY(f->server.requestsTo("/put/shot").empty());
    }

    void historyReadsItemsLeniently()
    {
        f->server.enqueue("POST", "/api/feedback/list", FakeHttpServer::Response::json(kListAnswer));
        const auto outcome = kittest::settle(service->listMy());
        QVERIFY(outcome.ok());
        const auto &items = *outcome.value;
        // The bare 3 in the list is skipped without failing the rest, which leaves two items.
        QCOMPARE(items.size(), size_t(2));
        QCOMPARE(items[0].statusLabel(), QStringLiteral("已处理"));
        QCOMPARE(items[0].deviceBadge(), QStringLiteral("📱"));
        // The attachment with the empty url is dropped, and the remaining one's size "5" is read
        // as a number.
        QCOMPARE(items[0].attachments.size(), size_t(1));
        QCOMPARE(items[0].attachments[0].size, qint64(5));
        // A status of -1 gets the same label as 2, and a missing device type gives an empty badge.
        QCOMPARE(items[1].statusLabel(), QStringLiteral("已处理"));
        QCOMPARE(items[1].deviceBadge(), QString());
        // No session was saved in this test, so the request has no token to carry.
        QCOMPARE(f->server.requestsTo("/api/feedback/list").at(0).param("token"), std::string());
    }
};

WRENLY_TEST(FeedbackServiceTest)
#include "feedback_service_test.moc"
