#pragma once

#include <QString>

namespace morvik {

// The default remote work folder of an app, built from its short code.
class MorvikCloudPaths
{
public:
    MorvikCloudPaths() = delete;

    // "Mv" and the code's ASCII letters and digits with the first one upper-cased
    // ("my-app" → "MvMyapp"), except for codes whose folder already exists on
    // users' drives under its own name ("reader" → "DaVerevo"). Throws
    // std::invalid_argument when the code has no letter or digit.
    static QString appDirName(const QString &appCode);
    // "/" + appDirName(appCode).
    static QString webdavWorkDir(const QString &appCode);
};

} // namespace morvik
