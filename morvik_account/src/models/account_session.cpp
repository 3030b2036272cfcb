/*
 * Maps a session between JSON and AccountSession: decode() parses stored text and passes the
 * object to fromJson(), which also takes JSON that is already parsed, and toJson() writes the
 * record back.
 */
#include "account_session.h"

#include "network/json_readers.h"

namespace morvik {

AccountSession AccountSession::fromJson(const OrderedJson &json)
{
    if (!json.is_object()) {
        throw JsonFormatError("session is not an object");
    }
    AccountSession session;
    const OrderedJson &objectId = jsonMember(json, "objectId");
    // Falls back to "_id" only when "objectId" reads as null; an empty string counts as given.
    // toJson() writes the value under "objectId" either way.
    session.objectId = jsonString(objectId.is_null() ? jsonMember(json, "_id") : objectId);
    session.userid = jsonString(jsonMember(json, "userid"));
    session.appid = jsonString(jsonMember(json, "appid"));
    session.email = jsonStrictText(json, "email");
    session.nickname = jsonStrictText(json, "nickname");
    session.token = jsonStrictText(json, "token");
    session.deviceId = jsonStrictText(json, "deviceId");
    // The -1 handed over here and for the two times matches the defaults in the struct.
    session.state = jsonDecimalInt(jsonMember(json, "state"), -1);
    session.encryptionSalt = jsonStrictText(json, "encryptionSalt");
    session.createdAt = jsonDecimalInt(jsonMember(json, "createdAt"), -1);
    session.updatedAt = jsonDecimalInt(jsonMember(json, "updatedAt"), -1);
    return session;
}

AccountSession AccountSession::decode(const QByteArray &text)
{
    const auto json = parseJson(text);
    if (!json || !json->is_object()) {
        throw JsonFormatError("stored session is not a JSON object");
    }
    return fromJson(*json);
}

OrderedJson AccountSession::toJson(bool withToken) const
{
    OrderedJson json = OrderedJson::object();
    json["objectId"] = toStd(objectId);
    json["userid"] = toStd(userid);
    json["appid"] = toStd(appid);
    json["email"] = toStd(email);
    json["nickname"] = toStd(nickname);
    // The key is left out altogether, not written empty, so a copy without the token shows no such
    // member.
    if (withToken) {
        json["token"] = toStd(token);
    }
    json["deviceId"] = toStd(deviceId);
    json["state"] = state;
    json["encryptionSalt"] = toStd(encryptionSalt);
    json["createdAt"] = createdAt;
    json["updatedAt"] = updatedAt;
    return json;
}

} // namespace morvik
