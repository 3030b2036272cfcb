#include "ordered_json.h"

namespace morvik {

std::string dumpJsonString(const OrderedJson &value)
{
    return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

QByteArray dumpJson(const OrderedJson &value)
{
    return QByteArray::fromStdString(dumpJsonString(value));
}

std::optional<OrderedJson> parseJson(const std::string &text)
{
    OrderedJson value = OrderedJson::parse(text, nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

std::optional<OrderedJson> parseJson(const QByteArray &text)
{
    OrderedJson value = OrderedJson::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

QString jsonText(const OrderedJson &object, const char *key, const QString &fallback)
{
    if (!object.is_object()) {
        return fallback;
    }
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) {
        return fallback;
    }
    return toQString(it->get<std::string>());
}

} // namespace morvik
