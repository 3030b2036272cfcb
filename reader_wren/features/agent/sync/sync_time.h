#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace wren {

// The time texts of the per-record sync state and of the records' "updatedAt":
// UTC, "YYYY-MM-DDTHH:MM:SS.mmmZ", with three more digits of microseconds
// before the "Z" when they are not zero. Devices compare these texts character
// by character, so every writer must use exactly this form.
QString syncTimeText(qint64 epochMicros);
QString syncTimeTextFromMs(qint64 epochMs);
// The epoch milliseconds of such a text (microseconds dropped); nullopt for
// any other text.
std::optional<qint64> syncTimeMs(const QString &text);

// A local date-time written as ISO-8601 text without a zone, with up to six
// digits of fraction ("2025-03-08T21:07:45.120553"), as the sync engines record
// their last successful pass; a text with a zone is read in that zone. Nullopt
// when the text does not read as such a time.
std::optional<QDateTime> parseIsoDateTime(const QString &text);

} // namespace wren
