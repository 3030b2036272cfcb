/*
 * Decides from the package name's ending whether the device may be reported, and keeps the answer
 * for later calls.
 */
#include "stats_policy.h"

#include "log/unified_log.h"

namespace morvik {

StatsPolicy::StatsPolicy(PackageInfo package)
    : m_package(std::move(package))
{
}

QCoro::Task<bool> StatsPolicy::shouldReportDevice()
{
    if (!m_answer) {
        const QString tag = QStringLiteral("StatsPolicy");
        if (m_package.packageName.isEmpty()) {
            UnifiedLog::warn(tag, QStringLiteral("resolve packageName failed, fallback to report: package name unknown"));
            // An unknown name counts as reportable, and this answer is cached too, so the warning
            // is written once per object.
            m_answer = true;
        } else if (m_package.packageName.endsWith(QLatin1String(".debug"))) {
            UnifiedLog::info(tag, QStringLiteral("debug 测试包：设备统计不上报（deviceId 置空）"));
            m_answer = false;
        } else {
            m_answer = true;
        }
    }
    co_return *m_answer;
}

} // namespace morvik
