#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace morvik {

// Builds the log excerpt sent with a feedback report: from the two newest daily
// log files, errors and warnings first, at most 40 entries and 32 KiB, headed by
// one line that describes the device.
class FeedbackLogCollector
{
public:
    FeedbackLogCollector() = delete;

    // Never throws; the empty text when there is nothing to send or anything failed.
    static QCoro::Task<QString> collect(QString appVersion);
};

} // namespace morvik
