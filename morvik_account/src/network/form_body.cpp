/*
 * Collects form fields as decoded text and percent-encodes them only in encoded(). Fields are
 * appended, never merged, so a key added twice is sent twice.
 */
#include "form_body.h"

#include "json_readers.h"

#include <QUrl>

namespace morvik {

namespace {

QByteArray encodeComponent(const QString &text)
{
    // Unreserved characters stay; a space becomes "+" as form encoding has it.
    return QUrl::toPercentEncoding(text, QByteArrayLiteral(" ")).replace(' ', '+');
}

} // namespace

FormBody &FormBody::add(const QString &key, const QString &value)
{
    m_fields.emplace_back(key, value);
    return *this;
}

FormBody &FormBody::addList(const QString &name, const std::vector<OrderedJson> &entries)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        // A skipped entry still uses up its index: an object, a number and an object give [0] and
        // [2].
        if (!entries[i].is_object()) {
            continue;
        }
        for (const auto &[key, value] : entries[i].items()) {
            add(name + QLatin1Char('[') + QString::number(i) + QStringLiteral("][") + toQString(key)
                    + QLatin1Char(']'),
                jsonString(value));
        }
    }
    return *this;
}

QByteArray FormBody::encoded() const
{
    QByteArray body;
    for (const auto &[key, value] : m_fields) {
        // Even an empty key and value add "=", so the body is empty only before the first field.
        if (!body.isEmpty()) {
            body += '&';
        }
        body += encodeComponent(key) + '=' + encodeComponent(value);
    }
    return body;
}

} // namespace morvik
