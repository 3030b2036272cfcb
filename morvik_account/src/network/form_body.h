#pragma once

#include "utils/ordered_json.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace morvik {

// An application/x-www-form-urlencoded body whose fields keep the order they were
// added in. Nested values use the bracket form: a list of maps named "items"
// becomes items[0][key]=…, with the brackets percent-encoded (%5B, %5D).
class FormBody
{
public:
    FormBody &add(const QString &key, const QString &value);
    // One field per entry and key of each object in `entries`, i counting from 0;
    // values are sent in their text form.
    FormBody &addList(const QString &name, const std::vector<OrderedJson> &entries);

    const std::vector<std::pair<QString, QString>> &fields() const { return m_fields; }
    QByteArray encoded() const;

private:
    std::vector<std::pair<QString, QString>> m_fields;
};

} // namespace morvik
