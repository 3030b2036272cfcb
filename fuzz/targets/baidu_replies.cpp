// Answers of Baidu's netdisk and of the maker's token server: whatever they
// send is read without harm, and what an error message quotes of them never
// carries a token or a link.
#include "fuzz_support.h"

#include "cloud/baidu/baidu_oauth_token_manager.h"
#include "cloud/baidu/baidu_replies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = wrenly::fuzz::bytes(data, size);
    const morvik::OrderedJson answer = morvik::baidu::asJson(body);
    FUZZ_CHECK(answer.is_object());

    const auto entries = morvik::baidu::listedEntries(answer);
    FUZZ_CHECK(qsizetype(entries.size()) <= morvik::baidu::listedCount(answer));
    for (const auto &entry : entries) {
        FUZZ_CHECK(!entry.path.isNull());
    }
    if (const auto link = morvik::baidu::downloadLink(answer)) {
        FUZZ_CHECK(!link->isEmpty());
        FUZZ_CHECK(morvik::baidu::errnoOf(answer) == 0);
    }
    if (const auto receipt = morvik::baidu::uploadReceipt(answer)) {
        FUZZ_CHECK(!receipt->fsId.isEmpty());
    }
    const QString described = morvik::baidu::describe(answer);
    FUZZ_CHECK(described.size() <= 301);

    // The same text as a token or a link inside an answer is never quoted.
    const auto wrapped = [](const QString &value) {
        morvik::OrderedJson answer = morvik::OrderedJson::object();
        answer["access_token"] = value.toStdString();
        answer["dlink"] = value.toStdString();
        answer["list"] = morvik::OrderedJson::array({morvik::OrderedJson{{"refresh_token", value.toStdString()}}});
        return answer;
    };
    const QString secret = wrenly::fuzz::text(data, size);
    // A text the answer's own member names already hold ("refresh_token") is no secret.
    if (secret.size() >= 4 && !secret.contains(QStringLiteral("…"))
        && !morvik::baidu::describe(wrapped(QStringLiteral("#"))).contains(secret)) {
        FUZZ_CHECK(!morvik::baidu::describe(wrapped(secret)).contains(secret));
    }

    // A token answer always gives a credential with a readable expiry.
    const morvik::CloudCredential credential =
        morvik::BaiduOAuthTokenManager::credentialFromTokens(body, 1700000000000, QStringLiteral("/apps/Wrenly"),
                                                             QStringLiteral("reader"));
    bool ok = false;
    credential.text("expiresAt").toLongLong(&ok);
    FUZZ_CHECK(ok);
    FUZZ_CHECK(credential.type() == QLatin1String("baidu"));
    return 0;
}
