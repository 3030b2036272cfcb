// The body of a chat-completions endpoint's error answer, read up to its cap:
// whatever it holds gives a short, trimmed, whole detail for the user, and a
// JSON error message is that message.
#include "fuzz_support.h"

#include "features/ai/ai_service.h"

#include "utils/ordered_json.h"
#include "utils/text_cut.h"

namespace {

void checkDetail(const QString &detail)
{
    FUZZ_CHECK(!detail.isEmpty());
    FUZZ_CHECK(detail.size() <= wren::AiService::kMaxDetailUnits + 1);
    FUZZ_CHECK(QString::fromUtf8(detail.toUtf8()) == detail);
    FUZZ_CHECK(morvik::trimUnicode(detail) == detail);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    // The first two bytes are the status.
    const int status = 100 + (data[0] << 8 | data[1]) % 500;
    const QByteArray body = wrenly::fuzz::bytes(data + 2, size - 2).left(wren::AiService::kMaxErrorBodyBytes);
    checkDetail(wren::AiService::errorDetail(status, body));

    const QString message = wrenly::fuzz::text(data + 2, size - 2);
    morvik::OrderedJson error = morvik::OrderedJson::object();
    error["message"] = message.toStdString();
    morvik::OrderedJson json = morvik::OrderedJson::object();
    json["error"] = std::move(error);
    const QString detail = wren::AiService::errorDetail(status, morvik::dumpJson(json));
    checkDetail(detail);
    const QString trimmed = morvik::trimUnicode(message);
    if (!trimmed.isEmpty() && trimmed.size() <= wren::AiService::kMaxDetailUnits) {
        FUZZ_CHECK(detail == trimmed);
    }
    return 0;
}
