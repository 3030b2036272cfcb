#include "morvik_cloud_paths.h"

#include <stdexcept>

namespace morvik {

namespace {

// Every installation of these apps shares the folder on the user's drive, so
// its name never changes with the naming rule.
struct KnownFolder
{
    const char *appCode;
    const char *folder;
};
constexpr KnownFolder kKnownFolders[] = {{"reader", "DaVerevo"}};

} // namespace

QString MorvikCloudPaths::appDirName(const QString &appCode)
{
    QString cleaned;
    for (const QChar c : appCode.trimmed()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
            cleaned.append(c);
        }
    }
    if (cleaned.isEmpty()) {
        throw std::invalid_argument(
            QStringLiteral("App 短名不能为空 (appCode: \"%1\")").arg(appCode).toStdString());
    }
    for (const KnownFolder &known : kKnownFolders) {
        if (cleaned == QLatin1String(known.appCode)) {
            return QString::fromLatin1(known.folder);
        }
    }
    return QStringLiteral("Mv") + cleaned.left(1).toUpper() + cleaned.mid(1);
}

QString MorvikCloudPaths::webdavWorkDir(const QString &appCode)
{
    return QLatin1Char('/') + appDirName(appCode);
}

} // namespace morvik
