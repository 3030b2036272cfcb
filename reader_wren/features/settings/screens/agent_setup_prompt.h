#pragma once

#include "cloud/cloud_credential.h"

#include <QString>

#include <optional>

namespace wren {

// What an external agent needs to reach the user's drive: the credential and
// the tool's root folder (the credential's work folder without its leading
// and trailing "/").
struct AgentCloudInfo
{
    AgentCloudInfo() = default;
    explicit AgentCloudInfo(morvik::CloudCredential credential);

    morvik::CloudCredential credential;
    QString rootDir;
};

// The way an agent reads the reading snapshot: the command-line tool
// "morvik-reader-cli" configured with the user's WebDAV or S3 drive. Baidu Pan
// tokens stay inside the app and never reach a prompt.
class ReaderCloudCliPath
{
public:
    // Where the agent learns to install the skill store; a setting of the app.
    static inline const QString kSkillStoreGuideUrl = QStringLiteral("https://skillhub.cn/install");

    static bool isReady(const morvik::CloudCredential &credential);
    // The whole set-up instruction, ending with a line feed; none unless ready.
    // It carries the drive's secrets: show it, copy it, never log it.
    static std::optional<QString> buildPrompt(const AgentCloudInfo &info);
    // "morvik-reader config init" with the drive's values, one option a line.
    static QString configInitCommand(const AgentCloudInfo &info);
    // One POSIX shell word: the value trimmed, in single quotes, each single
    // quote written as '\''.
    static QString shellQuote(const QString &value);
};

} // namespace wren
