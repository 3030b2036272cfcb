/*
 * Talks to the feedback API: uploads attachments, submits a feedback and lists earlier ones. Each
 * operation gets the device id, posts a form, has readAnswer unpack the reply and accepts only
 * code 600. An upload takes two steps, first a form that asks for a target URL, then a PUT of the
 * bytes to it, and returns the record that a later submit sends along. Errors raised inside an
 * operation's try block go through rethrowAsFeedback, which chooses the text to show.
 */
#include "feedback_service.h"

#include "account_service.h"
#include "network/form_body.h"
#include "network/http_client.h"
#include "network/http_host.h"
#include "network/json_readers.h"
#include "platform/platform_identity.h"
#include "utils/text_cut.h"

#include <QHostAddress>
#include <QUrl>

namespace morvik {

namespace {

// An answer that is not what the API speaks; shown as the operation's generic text.
class UnexpectedAnswer : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct Answer
{
    // Stays -1 when the reply has a null code, which the callers then treat as a failure because
    // it is not 600.
    qint64 code = -1;
    QString msg;
    OrderedJson data;
};

// Two kinds of exception leave here. A FeedbackException carries its own text to the user; an
// UnexpectedAnswer is replaced by the generic text of the operation that was running.
Answer readAnswer(const QByteArray &body)
{
    if (trimUnicode(QString::fromUtf8(body)).isEmpty()) {
        throw FeedbackException(QStringLiteral("网络返回为空，请稍后再试"));
    }
    auto json = parseJson(body);
    if (!json) {
        throw UnexpectedAnswer("answer is not JSON");
    }
    // A body sent as a JSON string that itself holds the object.
    if (json->is_string()) {
        // Unwrapped once only: a string inside the string is not parsed again and fails the object
        // check below.
        json = parseJson(json->get<std::string>());
        if (!json) {
            throw UnexpectedAnswer("answer is not JSON");
        }
    }
    if (!json->is_object()) {
        throw FeedbackException(QStringLiteral("网络返回格式异常，请稍后再试"));
    }
    Answer answer;
    const OrderedJson &code = jsonMember(*json, "code");
    // A code sent as text, such as "600" in quotes, is refused and not converted.
    if (!code.is_null() && !code.is_number()) {
        throw UnexpectedAnswer("code is not a number");
    }
    answer.code = code.is_null() ? -1 : jsonInt(code, -1);
    answer.msg = jsonString(jsonMember(*json, "msg"));
    answer.data = jsonMember(*json, "data");
    return answer;
}

// Attachment bytes go only over https; plain http is accepted for this machine
// alone, where nothing travels over a network.
bool isSafeUploadUrl(const QString &text)
{
    // StrictMode makes a malformed URL invalid where the default mode would try to mend it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    // The text must be "localhost" or a literal loopback address. Any other host name gives a null
    // QHostAddress, which is not loopback, so no name lookup takes place.
    return scheme == QLatin1String("http")
           && (url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback());
}

// Inside a catch block: a FeedbackException passes, a transport failure becomes
// `network`, anything else `generic`.
[[noreturn]] void rethrowAsFeedback(const char *network, const char *generic)
{
    // Throwing again restores the caught exception so the handlers can sort it by type. Without an
    // active exception this would end the program, hence the call from catch blocks only.
    // FeedbackException comes first so that a text already chosen is kept.
    try {
        throw;
    } catch (const FeedbackException &) {
        throw;
    } catch (const HttpFailure &) {
        throw FeedbackException(QString::fromUtf8(network));
    } catch (...) {
        throw FeedbackException(QString::fromUtf8(generic));
    }
}

// The server's own message wins; the fallback is used only when it is empty.
QString failureText(const QString &msg, const char *fallback)
{
    return msg.isEmpty() ? QString::fromUtf8(fallback) : msg;
}

} // namespace

FeedbackService::FeedbackService(const MorvikAccountConfig &config, AccountService &accounts, HttpClient &client)
    : m_config(config)
    , m_accounts(accounts)
    , m_client(client)
{
}

void FeedbackService::checkAttachmentCount(size_t count)
{
    // Three attachments pass and a fourth throws.
    if (count > size_t(kMaxAttachments)) {
        throw FeedbackException(QStringLiteral("最多只能添加 %1 个附件").arg(kMaxAttachments));
    }
}

QCoro::Task<FeedbackAttachment> FeedbackService::uploadAttachment(QByteArray bytes, QString fileName, QString mime)
{
    if (bytes.isEmpty()) {
        throw FeedbackException(QStringLiteral("附件内容为空"));
    }
    const bool image = mime.startsWith(QLatin1String("image/"));
    // The limit follows the MIME type given by the caller. An image of exactly 2,097,152 bytes
    // passes and one byte more is refused; for other types the edge is 5,242,880 bytes.
    const qint64 limit = image ? kImageLimit : kFileLimit;
    if (bytes.size() > limit) {
        throw FeedbackException(image ? QString::fromUtf8("单张图片不能超过 2MB") : QString::fromUtf8("单个附件不能超过 5MB"));
    }
    const QString deviceId = co_await m_accounts.deviceId();
    try {
        FormBody form;
        form.add(QStringLiteral("appId"), m_config.appId)
            .add(QStringLiteral("deviceId"), deviceId)
            .add(QStringLiteral("fileName"), fileName)
            .add(QStringLiteral("mime"), mime)
            .add(QStringLiteral("size"), QString::number(bytes.size()));
        const HttpResponse response = co_await m_client.postForm(QStringLiteral("/feedback/upload-url"), form);
        const Answer answer = readAnswer(response.body);
        if (answer.code != 600) {
            throw FeedbackException(failureText(answer.msg, "获取上传凭证失败"));
        }
        // A reply without a data object becomes an empty object, so the fields read below come out
        // empty and end in the upload credential error.
        const OrderedJson data = answer.data.is_object() ? answer.data : OrderedJson::object();
        const QString uploadUrl = jsonString(jsonMember(data, "uploadUrl"));
        const QString publicUrl = jsonString(jsonMember(data, "publicUrl"));
        const QString serverMime = jsonString(jsonMember(data, "mime"));
        // The server's type takes precedence. The same value sets the Content-Type header, the
        // fallback for kind and the returned record, so the three agree.
        const QString type = serverMime.isEmpty() ? mime : serverMime;
        const QString serverKind = jsonString(jsonMember(data, "kind"));
        QString kind = serverKind;
        if (kind.isEmpty()) {
            // "image/png" gives "image" and "text/plain" gives "file", but only when the server
            // named no kind.
            kind = type.startsWith(QLatin1String("image/")) ? QString::fromLatin1("image") : QString::fromLatin1("file");
        }
        // Checked before any bytes leave: without a public URL the uploaded file could not be
        // referred to in a feedback.
        if (uploadUrl.isEmpty() || publicUrl.isEmpty() || !isSafeUploadUrl(uploadUrl)) {
            throw FeedbackException(QStringLiteral("上传凭证异常，请稍后再试"));
        }

        // The upload goes through a client of its own, with limits set for this one transfer, and
        // not through m_client.
        HttpClientOptions options;
        options.connectTimeout = std::chrono::seconds(15);
        options.sendTimeout = std::chrono::seconds(30);
        options.receiveTimeout = std::chrono::seconds(15);
        // The storage answers an upload with a few headers at most.
        options.maxReplyBytes = 64 * 1024;
        options.deadline = std::chrono::minutes(3);
        const auto uploader = HttpHost::dioFor(std::move(options));
        HttpHeaders headers;
        headers.append({QByteArray("Content-Type"), type.toUtf8()});
        headers.append({QByteArray("Content-Length"), QByteArray::number(bytes.size())});
        // The reply is not looked at, so the upload counts as done once send returns without
        // throwing.
        co_await uploader->send(QByteArray("PUT"), uploadUrl, bytes, headers);
        co_return FeedbackAttachment{publicUrl, fileName, type, bytes.size(), kind};
    } catch (...) {
        // This call never returns, so the coroutine cannot run off its end without a value.
        rethrowAsFeedback("附件上传网络异常，请稍后再试", "附件上传失败，请稍后再试");
    }
}

QCoro::Task<QString> FeedbackService::submit(FeedbackSubmission submission)
{
    // Trimmed before the checks, so a title of blanks counts as empty and outer blanks do not use
    // up the length. The trimmed texts are also what is sent.
    const QString title = trimUnicode(submission.title);
    const QString content = trimUnicode(submission.content);
    const QString contact = trimUnicode(submission.contact);
    if (title.isEmpty() || content.isEmpty()) {
        throw FeedbackException(QStringLiteral("标题和内容必须填写"));
    }
    // QString counts UTF-16 units: an emoji outside the basic plane takes two, so 15 of them fill
    // the title's 30.
    if (title.size() > 30 || content.size() > 500 || contact.size() > 50) {
        throw FeedbackException(QStringLiteral("内容超出长度限制，请精简后再提交"));
    }
    checkAttachmentCount(submission.attachments.size());
    const QString deviceId = co_await m_accounts.deviceId();
    // A session is optional; without one the token field is sent empty and the device id
    // identifies the sender.
    const auto session = co_await m_accounts.getLocalSession();
    try {
        FormBody form;
        form.add(QStringLiteral("appId"), m_config.appId)
            .add(QStringLiteral("deviceId"), deviceId)
            .add(QStringLiteral("title"), title)
            .add(QStringLiteral("content"), content)
            .add(QStringLiteral("contact"), contact)
            .add(QStringLiteral("token"), session ? session->token : QString())
            .add(QStringLiteral("appVersion"), m_config.appVersion)
            .add(QStringLiteral("deviceType"), platformName())
            .add(QStringLiteral("kind"), QString::number(submission.kind))
            .add(QStringLiteral("logs"), submission.logs);
        // With no attachments the field is left out altogether. The records hold the public URLs
        // of files uploaded earlier, not their bytes.
        if (!submission.attachments.empty()) {
            std::vector<OrderedJson> attachments;
            for (const FeedbackAttachment &attachment : submission.attachments) {
                attachments.push_back(attachment.toJson());
            }
            form.addList(QStringLiteral("attachments"), attachments);
        }
        const HttpResponse response = co_await m_client.postForm(QStringLiteral("/feedback/submit"), form);
        const Answer answer = readAnswer(response.body);
        if (answer.code != 600) {
            throw FeedbackException(failureText(answer.msg, "提交失败，请稍后再试"));
        }
        co_return jsonString(jsonMember(answer.data, "id"));
    } catch (...) {
        rethrowAsFeedback("网络异常，请稍后再试", "提交失败，请稍后再试");
    }
}

QCoro::Task<std::vector<FeedbackItem>> FeedbackService::listMy()
{
    const QString deviceId = co_await m_accounts.deviceId();
    const auto session = co_await m_accounts.getLocalSession();
    try {
        FormBody form;
        form.add(QStringLiteral("appId"), m_config.appId)
            .add(QStringLiteral("deviceId"), deviceId)
            .add(QStringLiteral("token"), session ? session->token : QString());
        const HttpResponse response = co_await m_client.postForm(QStringLiteral("/feedback/list"), form);
        const Answer answer = readAnswer(response.body);
        if (answer.code != 600) {
            throw FeedbackException(failureText(answer.msg, "获取反馈列表失败"));
        }
        std::vector<FeedbackItem> items;
        // A list without entries gives an empty vector, which is a normal result and not an error.
        for (const OrderedJson &entry : jsonMapList(jsonMember(answer.data, "list"))) {
            items.push_back(FeedbackItem::fromJson(entry));
        }
        co_return items;
    } catch (...) {
        rethrowAsFeedback("网络异常，请稍后再试", "获取反馈列表失败，请稍后再试");
    }
}

} // namespace morvik
