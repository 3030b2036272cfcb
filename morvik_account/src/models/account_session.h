#pragma once

#include "utils/ordered_json.h"

#include <QByteArray>
#include <QString>

namespace morvik {

// The signed-in user's session as the maker's account API returns it.
struct AccountSession
{
    QString objectId;
    QString userid;
    QString appid;
    QString email;
    QString nickname;
    QString token;
    QString deviceId;
    qint64 state = -1;
    QString encryptionSalt;
    qint64 createdAt = -1;
    qint64 updatedAt = -1;

    // Throws JsonFormatError when a text member holds another type.
    static AccountSession fromJson(const OrderedJson &json);
    // Parses text that must hold an object; throws JsonFormatError otherwise.
    static AccountSession decode(const QByteArray &text);
    // The eleven keys in record order; without "token" when `withToken` is false.
    OrderedJson toJson(bool withToken = true) const;

    bool operator==(const AccountSession &) const = default;
};

} // namespace morvik
