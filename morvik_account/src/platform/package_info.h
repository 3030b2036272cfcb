#pragma once

#include <QString>

namespace morvik {

// What the running package says about itself.
struct PackageInfo
{
    QString appName;
    QString packageName;
    QString version;
    // As the package states it; empty when it states none.
    QString buildNumber;
};

} // namespace morvik
