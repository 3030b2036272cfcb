/*
 * Builds the copied release notes as plain text: the headline, then a blank line before each
 * section title and one line per item. A section without items still prints its title.
 */
#include "changelog.h"

namespace morvik {

QString Changelog::toShareText(const QString &appName, const std::optional<QString> &downloadUrl) const
{
    QString text = QStringLiteral("【") + appName + QStringLiteral(" v") + version + QStringLiteral(" 更新日志】") + date;
    for (const ChangeSection &section : changes) {
        text += QStringLiteral("\n\n· ") + section.title;
        for (const QString &item : section.items) {
            text += QStringLiteral("\n- ") + item;
        }
    }
    // Keeps the text from being a bare headline when no section exists.
    if (changes.empty()) {
        text += QStringLiteral("\n\n- 本次更新包含稳定性与体验优化");
    }
    if (downloadUrl && !downloadUrl->isEmpty()) {
        text += QStringLiteral("\n\n下载地址：") + *downloadUrl;
    }
    return text;
}

} // namespace morvik
