/*
 * Reads downloaded record files for the sync pass: recordObject() yields the JSON object, from
 * which the other two functions take single fields. Input they cannot use comes back as nullopt,
 * which lets the pass skip one bad file and go on.
 */
#include "cloud_sync_engine.h"

#include <cmath>

namespace morvik::sync_detail {

std::optional<QString> textForm(const OrderedJson &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::nullopt;
    }
    if (it->is_string()) {
        return toQString(it->get<std::string>());
    }
    return toQString(dumpJsonString(*it));
}

std::optional<qint64> revisionOfRecord(const OrderedJson &object)
{
    const auto it = object.find("revision");
    if (it == object.end() || it->is_null()) {
        return 0;
    }
    if (it->is_number_integer()) {
        return it->get<qint64>();
    }
    if (it->is_number_float()) {
        const double value = std::trunc(it->get<double>());
        // The bound stays under 2^63 (about 9.22e18), because converting a double outside the
        // range of qint64 is undefined.
        if (std::isfinite(value) && std::abs(value) < 9.0e18) {
            return qint64(value);
        }
    }
    return std::nullopt;
}

std::optional<OrderedJson> recordObject(const QByteArray &bytes)
{
    // Stateless also makes a sequence cut off at the end of the bytes an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    std::optional<OrderedJson> parsed = parseJson(text.toUtf8());
    if (!parsed || !parsed->is_object()) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace morvik::sync_detail
