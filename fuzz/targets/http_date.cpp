// Modification times as WebDAV servers write them: ISO 8601 or one of the
// three HTTP date forms. Whatever reads names one instant, which the HTTP
// reader finds again in the IMF-fixdate form of it.
#include "fuzz_support.h"

#include "cloud/transport/http_date.h"

#include <QLocale>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString input = wrenly::fuzz::text(data, size);
    if (const std::optional<QDateTime> http = morvik::parseHttpDate(input)) {
        FUZZ_CHECK(http->isValid());
        FUZZ_CHECK(http->timeSpec() == Qt::UTC);
        FUZZ_CHECK(http->time().msec() == 0);
    }
    const std::optional<QDateTime> parsed = morvik::parseLastModified(input);
    if (!parsed) {
        return 0;
    }
    FUZZ_CHECK(parsed->isValid());
    const QDateTime utc = parsed->toUTC();
    if (utc.date().year() < 1 || utc.date().year() > 9999) {
        return 0;
    }
    const QDateTime seconds = utc.addMSecs(-utc.time().msec());
    const QString written = QLocale::c().toString(seconds, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    const std::optional<QDateTime> again = morvik::parseHttpDate(written);
    FUZZ_CHECK(again && again->toMSecsSinceEpoch() == seconds.toMSecsSinceEpoch());
    return 0;
}
