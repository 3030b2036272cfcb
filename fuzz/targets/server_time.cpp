// Date-times from the maker's servers (announcement windows, ledger end
// times): whatever parses names one instant, which the same reader finds
// again in its written form with an offset.
#include "fuzz_support.h"

#include "utils/server_time.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = wrenly::fuzz::text(data, size);
    const std::optional<QDateTime> parsed = morvik::parseServerTime(input);
    if (!parsed) {
        return 0;
    }
    FUZZ_CHECK(parsed->isValid());
    FUZZ_CHECK(parsed->timeSpec() == Qt::LocalTime);
    const QDateTime utc = parsed->toUTC();
    // An offset can move a date at the edge of the calendar out of four-digit years.
    if (utc.date().year() < 1 || utc.date().year() > 9999) {
        return 0;
    }
    const QString written = utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
    const std::optional<QDateTime> again = morvik::parseServerTime(written);
    FUZZ_CHECK(again && again->toMSecsSinceEpoch() == parsed->toMSecsSinceEpoch());
    return 0;
}
