#pragma once

#include <QString>

namespace morvik {

// The name this build reports for its platform to the maker's server and in
// logs and exports. One constant, so a Linux build never claims to be Windows
// (and is never offered a Windows installer).
#if defined(Q_OS_WIN)
inline constexpr const char *kPlatformName = "windows";
#elif defined(Q_OS_MACOS)
inline constexpr const char *kPlatformName = "macos";
#else
inline constexpr const char *kPlatformName = "linux";
#endif

inline QString platformName()
{
    return QString::fromLatin1(kPlatformName);
}

// The operating system's version text ("Debian GNU/Linux 12 (bookworm)").
QString osVersionText();

} // namespace morvik
