/*
 * Turns answers of the netdisk and the token server into typed values, whatever their shape.
 * asJson comes first and gives the other readers an object; what they do not find comes back as
 * nullopt, an empty value or a default. No state is kept between calls, so one answer can be
 * passed to several readers in any order. describe goes the other way and makes text for messages,
 * masking values by their key and by how they begin.
 */
#include "baidu_replies.h"

#include "network/json_readers.h"

namespace morvik::baidu {

namespace {

constexpr qint64 kDefaultExpiresIn = 2592000;
constexpr qsizetype kDescribedLength = 300;

// Matches part of the name in any case, so "access_token", "dlink" and "thumbUrl" are all masked;
// "ticket" has to be the whole name.
bool isSecretKey(const std::string &key)
{
    const QString name = QString::fromStdString(key).toLower();
    return name.contains(QLatin1String("token")) || name.contains(QLatin1String("link"))
        || name.contains(QLatin1String("url")) || name == QLatin1String("ticket");
}

OrderedJson redacted(const OrderedJson &value, int depth = 0)
{
    // The root has depth 0, so levels 0 to 8 are copied and whatever lies at depth 9 becomes "…".
    // This bounds the recursion on deeply nested answers.
    if (depth > 8) {
        return "…";
    }
    if (value.is_object()) {
        OrderedJson copy = OrderedJson::object();
        for (const auto &[key, member] : value.items()) {
            // A secret key masks its whole member, even an object or array, without descending
            // into it.
            copy[key] = isSecretKey(key) ? OrderedJson("…") : redacted(member, depth + 1);
        }
        return copy;
    }
    if (value.is_array()) {
        OrderedJson copy = OrderedJson::array();
        for (const auto &member : value) {
            copy.push_back(redacted(member, depth + 1));
        }
        return copy;
    }
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        // An address under an ordinary key, or in an array where there is no key to judge by, is
        // recognised by its beginning.
        if (text.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) {
            return "…";
        }
    }
    return value;
}

QString md5Of(const OrderedJson &item)
{
    const OrderedJson &md5 = jsonMember(item, "md5");
    // Trimmed and lowered so that hashes from a listing and from an upload compare equal as text:
    // " AB12 " gives "ab12".
    return md5.is_string() ? QString::fromStdString(md5.get<std::string>()).trimmed().toLower() : QString();
}

QString idText(const OrderedJson &value)
{
    // An id may come as a number or as text: 123 and "123" both give "123". Fractions, bools and
    // null give an empty text, which uploadReceipt takes as no id.
    if (value.is_number_integer() || value.is_number_unsigned() || value.is_string()) {
        return jsonString(value);
    }
    return {};
}

} // namespace

OrderedJson asJson(const QByteArray &body)
{
    std::optional<OrderedJson> parsed = parseJson(body);
    if (!parsed || !parsed->is_object()) {
        return OrderedJson::object();
    }
    return std::move(*parsed);
}

std::optional<qint64> errnoOf(const OrderedJson &answer)
{
    const OrderedJson &value = jsonMember(answer, "errno");
    if (!value.is_number()) {
        return std::nullopt;
    }
    return jsonInt(value);
}

bool isTokenRejected(const OrderedJson &answer)
{
    const std::optional<qint64> code = errnoOf(answer);
    return code && (*code == 31045 || *code == -6);
}

std::vector<ListedEntry> listedEntries(const OrderedJson &answer)
{
    std::vector<ListedEntry> entries;
    for (const OrderedJson &item : jsonMapList(jsonMember(answer, "list"))) {
        const OrderedJson &path = jsonMember(item, "path");
        // An element without a path is dropped, but one without an id or time is kept with an
        // empty id or 0.
        if (!path.is_string()) {
            continue;
        }
        const OrderedJson &mtime = jsonMember(item, "server_mtime");
        entries.push_back({QString::fromStdString(path.get<std::string>()), idText(jsonMember(item, "fs_id")),
                           mtime.is_number() ? jsonInt(mtime) : 0, md5Of(item)});
    }
    return entries;
}

qsizetype listedCount(const OrderedJson &answer)
{
    const OrderedJson &list = jsonMember(answer, "list");
    // Counted on the raw array: if 3 of 1000 elements lack a path, listedEntries returns 997 while
    // this still gives 1000, and the page counts as full.
    return list.is_array() ? qsizetype(list.size()) : 0;
}

std::optional<QString> downloadLink(const OrderedJson &answer)
{
    // An empty optional also differs from 0, so an answer without "errno" gives no link.
    if (errnoOf(answer) != 0) {
        return std::nullopt;
    }
    const OrderedJson &list = jsonMember(answer, "list");
    // The emptiness test has to come before front(), which is undefined on an empty array.
    if (!list.is_array() || list.empty()) {
        return std::nullopt;
    }
    const OrderedJson &link = jsonMember(list.front(), "dlink");
    if (!link.is_string() || link.get<std::string>().empty()) {
        return std::nullopt;
    }
    return QString::fromStdString(link.get<std::string>());
}

std::optional<UploadReceipt> uploadReceipt(const OrderedJson &answer)
{
    const QString fsId = idText(jsonMember(answer, "fs_id"));
    if (fsId.isEmpty()) {
        return std::nullopt;
    }
    // Only the id is required. A missing time stays nullopt, unlike the 0 of a listed entry, so
    // the caller can tell that the server gave none.
    UploadReceipt receipt{fsId, std::nullopt, md5Of(answer)};
    const OrderedJson &mtime = jsonMember(answer, "mtime");
    if (mtime.is_number()) {
        receipt.mtime = jsonInt(mtime);
    }
    return receipt;
}

std::optional<TokenAnswer> tokenAnswer(const OrderedJson &answer)
{
    // Only the JSON bool passes; the text "true" or the number 1 does not compare equal to it.
    if (jsonMember(answer, "success") != true) {
        return std::nullopt;
    }
    TokenAnswer tokens;
    tokens.accessToken = jsonString(jsonMember(answer, "access_token"));
    tokens.refreshToken = jsonString(jsonMember(answer, "refresh_token"));
    tokens.scope = jsonString(jsonMember(answer, "scope"));
    bool ok = false;
    // Reading through text accepts both 3600 and "3600". Something like "soon" fails to parse and
    // falls back to the default.
    const qint64 expiresIn = jsonString(jsonMember(answer, "expires_in")).toLongLong(&ok, 10);
    tokens.expiresInSeconds = ok ? expiresIn : kDefaultExpiresIn;
    return tokens;
}

QString tokenError(const OrderedJson &answer)
{
    return jsonString(jsonMember(answer, "error"));
}

QString describe(const OrderedJson &answer)
{
    // Masking comes before the cut, so the whole structure is still there to be searched for
    // secret keys. A text of 450 characters then ends up as its first 300 and the ellipsis.
    QString text = QString::fromUtf8(dumpJson(redacted(answer)));
    if (text.size() > kDescribedLength) {
        text = text.left(kDescribedLength) + QStringLiteral("…");
    }
    return text;
}

} // namespace morvik::baidu
