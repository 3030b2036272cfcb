/*
 * Builds the instruction a user pastes into an AI agent, including a shell command filled with the
 * drive's values. AgentCloudInfo works out the root folder, buildPrompt() checks isReady() and
 * embeds the result of configInitCommand(), and that passes the credential texts through
 * shellQuote(). configInitCommand() makes no check of its own and writes every type but "s3" as
 * WebDAV, so a caller that uses it directly must test isReady() first.
 */
#include "agent_setup_prompt.h"

#include "features/agent/sync/cloud_backend_factory.h"

#include <QStringList>

namespace wren {

namespace {

// Removes repeated slashes at both ends and keeps inner ones: "//books/wren/" becomes
// "books/wren". A folder of slashes alone becomes empty.
QString withoutSlashes(QString folder)
{
    while (folder.startsWith(QLatin1Char('/'))) {
        folder.remove(0, 1);
    }
    while (folder.endsWith(QLatin1Char('/'))) {
        folder.chop(1);
    }
    return folder;
}

} // namespace

// The parameter has been moved from by the time rootDir is set, hence this->credential. Members
// are initialised in the order of their declaration, so credential must stay declared before
// rootDir.
AgentCloudInfo::AgentCloudInfo(morvik::CloudCredential credential)
    : credential(std::move(credential))
    , rootDir(withoutSlashes(cloudWorkDir(this->credential)))
{
}

bool ReaderCloudCliPath::isReady(const morvik::CloudCredential &credential)
{
    return credential.isComplete()
           && (credential.type() == QLatin1String("webdav") || credential.type() == QLatin1String("s3"));
}

QString ReaderCloudCliPath::shellQuote(const QString &value)
{
    QString word = value.trimmed();
    // A single quote cannot be escaped inside single quotes, so each one closes the word, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'. An empty value gives '', which
    // still counts as an argument.
    word.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + word + QLatin1Char('\'');
}

QString ReaderCloudCliPath::configInitCommand(const AgentCloudInfo &info)
{
    const morvik::CloudCredential &c = info.credential;
    const auto quoted = [&c](const char *field) { return shellQuote(c.text(field)); };
    QStringList lines{QStringLiteral("morvik-reader config init")};
    if (c.type() == QLatin1String("s3")) {
        lines << QStringLiteral("--cloud-type s3") << QStringLiteral("--endpoint ") + quoted("endpoint")
              << QStringLiteral("--bucket ") + quoted("bucket") << QStringLiteral("--access-key ") + quoted("accessKey")
              << QStringLiteral("--secret-key ") + quoted("secretKey");
        // The region is optional: a blank one leaves the option out, where quoting it would pass
        // an empty argument.
        if (!c.text("region").trimmed().isEmpty()) {
            lines << QStringLiteral("--region ") + quoted("region");
        }
        // Unquoted on the command line, so only the two words the option knows pass.
        const bool pathStyle = c.text("pathStyle").trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        // "TRUE" with spaces around it gives true; "1", "yes" or a blank value gives false.
        lines << QStringLiteral("--force-path-style ") + (pathStyle ? QStringLiteral("true") : QStringLiteral("false"));
    } else {
        lines << QStringLiteral("--cloud-type webdav") << QStringLiteral("--url ") + quoted("serverUrl")
              << QStringLiteral("--username ") + quoted("username") << QStringLiteral("--password ") + quoted("password");
    }
    lines << QStringLiteral("--root-dir ") + shellQuote(info.rootDir) << QStringLiteral("--timezone Asia/Shanghai");
    // Each line but the last ends with a backslash right before the line feed, which makes the
    // shell read them all as one command.
    return lines.join(QStringLiteral(" \\\n  "));
}

std::optional<QString> ReaderCloudCliPath::buildPrompt(const AgentCloudInfo &info)
{
    if (!isReady(info.credential)) {
        return std::nullopt;
    }
    // Each entry becomes a line and an empty QString a blank one. Neighbouring literals without a
    // comma form a single entry, so a comma added between them would break the sentence in two.
    const QStringList lines{
        QStringLiteral("请帮我配置「Wrenly」读书助手。"),
        QString(),
        QStringLiteral("目标："),
        QStringLiteral("1. 安装或更新 morvik-reader CLI。"),
        QStringLiteral("2. 如果当前 Agent 支持 Skills，请安装或更新 morvik-reader skill。"),
        QStringLiteral("3. 写入我的云盘配置，并验证连接。"),
        QString(),
        QStringLiteral("注意：下面的配置包含我的云盘密钥，只用于本次配置。不要把密钥展示给无关环境，也不要保存到项目文件里。"),
        QString(),
        QStringLiteral("第 1 步 — 安装或更新 CLI"),
        QStringLiteral("npm install -g morvik-reader-cli@latest"),
        QString(),
        QStringLiteral("第 2 步 — 安装或更新 skill"),
        QStringLiteral("请先检查是否已安装 SkillHub 商店，若未安装，请根据 ") + kSkillStoreGuideUrl
            + QStringLiteral(" 安装 SkillHub 商店，然后安装 morvik-reader 技能；若已安装，则直接安装 morvik-reader 技能。"),
        QStringLiteral("安装技能时，请用 --dir 指向当前 Agent 的 skills 目录，避免默认安装到 ./skills/ 后无法被识别。"),
        QStringLiteral("（若 SkillHub 安装失败，备选：npm 包 morvik-reader-cli 内自带 skills/morvik-reader/SKILL.md，"
                       "复制到本 Agent 的 skills 目录即可。）"),
        QString(),
        QStringLiteral("第 3 步 — 写入云盘配置"),
        configInitCommand(info),
        QString(),
        QStringLiteral("第 4 步 — 验证连接"),
        QStringLiteral("morvik-reader config test"),
        QString(),
        QStringLiteral("验证成功后，回复：Wrenly已连接成功，并附上 config test 输出里的书架数量、累计阅读时长和最近阅读日期。"),
        QString(),
        QStringLiteral("之后请根据 morvik-reader skill 读写我的读书数据：目前全部命令只读，直接执行无需确认；"
                       "我让你写读书日报、周报或给观察时，基于真实数据来写，不要编造数字；"
                       "读书数据和划线想法属于隐私，不要转发到任何外部渠道。"),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace wren
