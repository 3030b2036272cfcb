#pragma once

#include "config/account_config.h"
#include "models/feedback_records.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

#include <vector>

namespace morvik {

class AccountService;
class HttpClient;

struct FeedbackSubmission
{
    std::vector<FeedbackAttachment> attachments;
    QString contact;
    QString content;
    // 0 a problem report, 1 a suggestion.
    int kind = 0;
    // The log excerpt, or empty.
    QString logs;
    QString title;
};

// Sends feedback to the maker's feedback API and lists what this device and
// account sent before. Every failure reaches the caller as a FeedbackException
// with the Chinese text to show.
class FeedbackService
{
public:
    static constexpr int kMaxAttachments = 3;
    static constexpr qint64 kImageLimit = 2 * 1024 * 1024;
    static constexpr qint64 kFileLimit = 5 * 1024 * 1024;

    FeedbackService(const MorvikAccountConfig &config, AccountService &accounts, HttpClient &client);

    // Asks for an upload URL, then PUTs the bytes there.
    QCoro::Task<FeedbackAttachment> uploadAttachment(QByteArray bytes, QString fileName, QString mime);
    // The new feedback's id.
    QCoro::Task<QString> submit(FeedbackSubmission submission);
    QCoro::Task<std::vector<FeedbackItem>> listMy();

    // Refuses more attachments than one feedback takes, before anything is uploaded.
    static void checkAttachmentCount(size_t count);

private:
    const MorvikAccountConfig &m_config;
    AccountService &m_accounts;
    HttpClient &m_client;
};

} // namespace morvik
