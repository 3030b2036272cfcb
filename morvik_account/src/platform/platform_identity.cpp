/*
 * Supplies the operating system's readable name and version through QSysInfo.
 */
#include "platform_identity.h"

#include <QSysInfo>

namespace morvik {

QString osVersionText()
{
    return QSysInfo::prettyProductName();
}

} // namespace morvik
