#pragma once

#include "features/reader/reader_page_types.h"

#include <QVariantList>

#include <functional>

namespace wren {

// The contents tree as the contents sheet lists it, shared by both readers.
namespace TocEntries {

struct Row
{
    TocItem item;
    int depth = 0;
};

// Depth first: every entry followed by its whole subtree.
QList<Row> flatten(const QList<TocItem> &toc);
// An entry is current when the reader's chapter title contains its (non-empty) label.
bool isCurrent(const QString &label, const QString &currentChapterTitle);
// Rows for the sheet: label ("无标题章节" when empty), href, depth, current.
QVariantList forView(const QList<TocItem> &toc, const QString &currentChapterTitle);
// Rows for the sheet where the caller decides which row is current.
QVariantList forView(const QList<Row> &rows, const std::function<bool(qsizetype index, const Row &row)> &isCurrentRow);

} // namespace TocEntries

} // namespace wren
