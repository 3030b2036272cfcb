/*
 * Holds the reader's layout arithmetic and label texts as free functions without state, so the
 * same input gives the same answer. The width limit feeds the gutter, and the gutter in turn
 * decides whether the edge buttons appear.
 */
#include "reader_layout.h"

#include <QtMath>

#include <algorithm>

namespace wren::ReaderLayout {

double maxPageWidth(DesktopReaderWidthMode mode)
{
    switch (mode) {
    case DesktopReaderWidthMode::focused:
        return 760;
    case DesktopReaderWidthMode::wide:
        return 1040;
    case DesktopReaderWidthMode::full:
        break;
    }
    // Infinity stands for no limit; callers have to test for it before doing arithmetic or handing
    // it to a view.
    return std::numeric_limits<double>::infinity();
}

double desktopEdgeTurnGutter(double available, double maxWidth)
{
    if (std::isinf(maxWidth)) {
        return 0;
    }
    // In focused mode a 1000 px area leaves (1000 − 760) / 2 = 120 on each side; a 700 px area
    // would give −30 and is raised to 0.
    return std::max(0.0, (available - maxWidth) / 2);
}

bool showEdgeButtons(double gutter, bool scrolling, bool loading)
{
    return !scrolling && !loading && gutter >= kEdgeButtonMinGutter;
}

QString pageCounter(int globalPage, int globalTotal)
{
    if (globalPage >= 1 && globalTotal >= 1) {
        return QStringLiteral("%1 / %2").arg(globalPage).arg(globalTotal);
    }
    return QStringLiteral("– / –");
}

QString jumpBackLabel(int page, double percentage)
{
    // The cast drops the fraction, so 0.379 reads 37%. A page below 1 counts as unknown and is
    // left out.
    const QString percent = QString::number(int(percentage * 100)) + QLatin1Char('%');
    const QString position = page >= 1 ? QStringLiteral("第 %1 页 · ").arg(page) + percent : percent;
    return QStringLiteral("返回原处 (") + position + QLatin1Char(')');
}

QString remoteProgressLabel(double percentage)
{
    return QStringLiteral("其他设备已读至 ") + QString::number(qRound(percentage * 100)) + QLatin1Char('%');
}

QString runningHeader(const QString &chapterTitle, const QString &bookTitle)
{
    const QString trimmed = chapterTitle.trimmed();
    return trimmed.isEmpty() ? bookTitle : trimmed;
}

} // namespace wren::ReaderLayout
