// Placeholder until the collector lands.
#include "feedback_log_collector.h"
namespace morvik {
QCoro::Task<QString> FeedbackLogCollector::collect(QString) { co_return {}; }
}
