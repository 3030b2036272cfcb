#pragma once

#include <QDate>
#include <QString>

namespace wren {

// Days are named by their local calendar date, "YYYY-MM-DD"; such keys sort in
// calendar order as text.
QString dayKey(const QDate &day);
// The local day of an instant given in epoch milliseconds.
QDate localDayOfMs(qint64 epochMs);

} // namespace wren
