#pragma once

#include <QString>

#include <limits>

namespace wren {

// How wide the page column of the desktop reader may grow. Never stored: every
// book opens focused.
enum class DesktopReaderWidthMode { focused, wide, full };

namespace ReaderLayout {

constexpr double kMinFontSize = 14;
constexpr double kMaxFontSize = 30;
constexpr double kEdgeButtonMinGutter = 48;
constexpr double kContentsPanelWidth = 284;
constexpr double kNotesDrawerWidth = 340;
constexpr double kRunningLineMaxWidth = 720;

double maxPageWidth(DesktopReaderWidthMode mode);
// The margin on each side of the page column: (available − maxWidth) / 2, never below 0.
double desktopEdgeTurnGutter(double available, double maxWidth);
// The edge turn buttons show only in paged mode, once the book is shown, in margins of 48 px or more.
bool showEdgeButtons(double gutter, bool scrolling, bool loading);
// "3 / 120", or "– / –" until both counters are known.
QString pageCounter(int globalPage, int globalTotal);
// The jump-back pill: "返回原处 (第 12 页 · 37%)" or "返回原处 (37%)"; the percentage truncated.
QString jumpBackLabel(int page, double percentage);
// The remote progress banner: the percentage rounded.
QString remoteProgressLabel(double percentage);
// The running header: the chapter title, or the book title when it is blank.
QString runningHeader(const QString &chapterTitle, const QString &bookTitle);

} // namespace ReaderLayout

} // namespace wren
