#include "kit_stage.h"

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
    const std::string put = server.baseUrl().toString().toStdString() + "/put/shot";
    const morvik::OrderedJson upload = {{"code", 600}, {"data", {{"uploadUrl", put}, {"publicUrl", "https://cdn/shot.png"}}}};
    server.enqueue("POST", "/api/feedback/upload-url", FakeHttpServer::Response::json(upload.dump()));
    server.enqueue("PUT", "/put/shot", FakeHttpServer::Response::text("", 200));
    server.enqueue("POST", "/api/feedback/submit", FakeHttpServer::Response::json(R"({"code":600,"data":{"id":"f1"}})"));
}

} // namespace wren::testing
