// The encrypted configuration and the account server's answer around it come
// from the server: the decoder reads any text strictly, and whatever it
// accepts encrypts back to exactly the same text.
#include "fuzz_support.h"

#include "cloud/config/cloud_config_api.h"
#include "cloud/config/cloud_crypto_service.h"
#include "network/json_readers.h"

namespace {
// The format's iteration count would make every input cost a tenth of a second.
constexpr int kFuzzIterations = 1;
const QString kPassword = QStringLiteral("fuzz 密码");
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = wrenly::fuzz::text(data, size);
    using morvik::CloudCryptoService;

    if (const auto bytes = CloudCryptoService::strictBase64(text)) {
        FUZZ_CHECK(QString::fromLatin1(bytes->toBase64()) == text);
    }
    const std::optional<QString> plain = CloudCryptoService::decryptNow(text, kPassword, kFuzzIterations);
    if (plain) {
        const QByteArray raw = *CloudCryptoService::strictBase64(text);
        const QString salt = *CloudCryptoService::strictUtf8(raw.left(CloudCryptoService::kSaltBytes));
        const QByteArray iv = raw.mid(CloudCryptoService::kSaltBytes, CloudCryptoService::kIvBytes);
        FUZZ_CHECK(CloudCryptoService::encryptNow(*plain, kPassword, salt, iv, kFuzzIterations) == text);
    }

    // The reply's data: members of the wrong type are refused, nothing else escapes.
    if (const auto json = morvik::parseJson(wrenly::fuzz::bytes(data, size))) {
        try {
            const auto response = morvik::CloudConfigResponse::fromJson(*json);
            FUZZ_CHECK(json->is_object());
            Q_UNUSED(response);
        } catch (const morvik::JsonFormatError &) {
        }
        Q_UNUSED(morvik::CloudConfigApi::isCloudSuccess(*json));
    }
    return 0;
}
