#pragma once

#include "platform/package_info.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace morvik {

// Whether this installation's device id may be reported to the maker's server:
// not from a debug package (its name ends in ".debug").
class StatsPolicy
{
public:
    explicit StatsPolicy(PackageInfo package);

    // Decided once, then served from memory.
    QCoro::Task<bool> shouldReportDevice();

private:
    PackageInfo m_package;
    std::optional<bool> m_answer;
};

} // namespace morvik
