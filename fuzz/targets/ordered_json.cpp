// The ordered JSON reader: stored preferences, logs, server replies and page
// messages all go through it.
#include "fuzz_support.h"

#include "utils/ordered_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = wrenly::fuzz::bytes(data, size);
    const std::optional<morvik::OrderedJson> value = morvik::parseJson(input);
    FUZZ_CHECK(value.has_value() == morvik::parseJson(input.toStdString()).has_value());
    if (!value) {
        return 0;
    }
    // The written form is canonical: reading it back and writing again gives the same bytes.
    const QByteArray written = morvik::dumpJson(*value);
    const std::optional<morvik::OrderedJson> reread = morvik::parseJson(written);
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(morvik::dumpJson(*reread) == written);
    if (value->is_object()) {
        const QString fallback = QStringLiteral("\u2205");
        for (auto it = value->begin(); it != value->end(); ++it) {
            // Keys reach the reader as C strings: one with a NUL inside names another key.
            if (it.key().find('\0') != std::string::npos) {
                continue;
            }
            const QString read = morvik::jsonText(*value, it.key().c_str(), fallback);
            FUZZ_CHECK(read == (it->is_string() ? morvik::toQString(it->get<std::string>()) : fallback));
        }
    }
    return 0;
}
