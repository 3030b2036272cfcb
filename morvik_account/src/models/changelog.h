#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace morvik {

struct ChangeSection
{
    // "feature", "improvement", "fix" or "other".
    QString type = QStringLiteral("other");
    QString title;
    QStringList items;
};

// The release notes of one version, shipped with the app.
struct Changelog
{
    QString version;
    QString date;
    std::vector<ChangeSection> changes;

    // The text the user copies: a headline, the sections, and the download link when given.
    QString toShareText(const QString &appName, const std::optional<QString> &downloadUrl) const;
};

} // namespace morvik
