/*
 * Sets up the account screens' stage on a fake server. The constructor writes a small file to
 * attach and prepares the replies a feedback and the app configuration ask for; signIn() queues a
 * login reply and logs in through the kit's session.
 */
#include "kit_stage.h"

#include "providers/session_notifier.h"

namespace wren::testing {

using wrenly::testing::FakeHttpServer;

KitStage::KitStage()
{
    files.hold = &gate;
    screenshot = root.filePath(QStringLiteral("shot.png"));
    QFile file(screenshot);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray(100, 'x'));
    }
    // The upload address handed out points back at the fake server, so the image's PUT meets the
    // reply queued for /put/shot.
    const std::string put = server.baseUrl().toString().toStdString() + "/put/shot";
    const morvik::OrderedJson upload = {{"code", 600}, {"data", {{"uploadUrl", put}, {"publicUrl", "https://cdn/shot.png"}}}};
    server.enqueue("POST", "/api/feedback/upload-url", FakeHttpServer::Response::json(upload.dump()));
    server.enqueue("PUT", "/put/shot", FakeHttpServer::Response::text("", 200));
    server.enqueue("POST", "/api/feedback/submit", FakeHttpServer::Response::json(R"({"code":600,"data":{"id":"f1"}})"));
    const std::string configAnswer =
        R"({"code":600,"msg":"ok","data":{"version":{"name":"0.4.51","code":51,"changelog":"1. 更快",)"
        R"("marketUrl":"https:\/\/example.com\/get","forceUpdate":false},"activities":[{"id":"n","type":"notice",)"
        R"("title":"公告","startTime":"2025-05-01 00:00:00","endTime":"2025-07-01T00:00:00+08:00","actionText":"去看看",)"
        R"("actionUrl":"https:\/\/example.com\/n","maxViews":2}]}})";
    // A handler answers here, so the configuration is not tied to one queued reply.
    server.setHandler("POST", "/api/app/config",
                      [configAnswer](const FakeHttpServer::Request &) { return FakeHttpServer::Response::json(configAnswer); });

}

void KitStage::signIn()
{
    const std::string session = R"({"code":600,"msg":"ok","data":{"objectId":"s1","userid":"u1","appid":"1023",)"
                                R"("email":"a@x.com","nickname":"阿","token":"tok-1","deviceId":"d","state":1,)"
                                R"("encryptionSalt":"salt","createdAt":1,"updatedAt":2}})";
    server.enqueue("POST", "/api/account/login", FakeHttpServer::Response::json(session));
    // Blocks until the login has ended, so a screen made after signIn() starts later than it.
    QCoro::waitFor(kit->session().login(QStringLiteral("a@x.com"), QStringLiteral("secret1")));
}

} // namespace wren::testing
