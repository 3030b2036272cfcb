#pragma once

#include <QString>

namespace morvik {

// What the running package says about itself.
struct PackageInfo
{
    QString appName;
    QString packageName;
    QString version;
    int buildNumber = 0;
};

} // namespace morvik
