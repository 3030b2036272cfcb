#pragma once

#include "utils/ordered_json.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace morvik::baidu {

// Readers of the netdisk's and the token server's answers. Every one takes
// whatever the server sent: a body that is not a JSON object reads as an empty
// object, and members of the wrong type read as absent.

OrderedJson asJson(const QByteArray &body);

// "errno" as an integer; nullopt when absent or not a number.
std::optional<qint64> errnoOf(const OrderedJson &answer);

// The netdisk answers a rejected or expired access token with errno 31045 or -6.
bool isTokenRejected(const OrderedJson &answer);

struct ListedEntry
{
    // Absolute netdisk path.
    QString path;
    // Empty when the answer had none.
    QString fsId;
    // Seconds since the epoch; 0 when absent.
    qint64 serverMtime = 0;
    // The netdisk's hash of the content, lower case; empty when absent.
    QString md5;
};

// The elements of "list" that carry a text "path"; empty when absent.
std::vector<ListedEntry> listedEntries(const OrderedJson &answer);
// How many elements "list" held, usable or not: a full page asks for the next.
qsizetype listedCount(const OrderedJson &answer);

// The "dlink" of the first element of a filemetas answer with errno 0.
std::optional<QString> downloadLink(const OrderedJson &answer);

struct UploadReceipt
{
    QString fsId;
    // Seconds since the epoch, when the answer had it.
    std::optional<qint64> mtime;
    // The netdisk's hash of the content, lower case; empty when absent.
    QString md5;
};

// An upload answer with an "fs_id"; nullopt without one.
std::optional<UploadReceipt> uploadReceipt(const OrderedJson &answer);

struct TokenAnswer
{
    QString accessToken;
    QString refreshToken;
    // 30 days when the answer gives none that reads as an integer.
    qint64 expiresInSeconds = 0;
    QString scope;
};

// The token server's answer with "success" true; nullopt otherwise.
std::optional<TokenAnswer> tokenAnswer(const OrderedJson &answer);
// The token server's "error" text, empty when absent.
QString tokenError(const OrderedJson &answer);

// An answer as text for an error message: links and tokens replaced by "…",
// cut to a few hundred characters. Error texts reach the log and the screen.
QString describe(const OrderedJson &answer);

} // namespace morvik::baidu
