/*
 * Turns the nested contents tree into flat rows with depths, then into maps for the view; the tree
 * form of forView() flattens first and passes its rows to the callback form.
 */
#include "toc_entries.h"

#include <QVariantMap>

namespace wren::TocEntries {

namespace {
void walk(const QList<TocItem> &items, int depth, QList<Row> &rows)
{
    for (const TocItem &item : items) {
        // The parent goes in before its children: A with child A1, followed by B, gives A at 0, A1
        // at 1, B at 0.
        rows.append({item, depth});
        walk(item.subitems, depth + 1, rows);
    }
}
} // namespace

QList<Row> flatten(const QList<TocItem> &toc)
{
    QList<Row> rows;
    walk(toc, 0, rows);
    return rows;
}

bool isCurrent(const QString &label, const QString &currentChapterTitle)
{
    // QString::contains() is true for an empty argument, so without the label check an untitled
    // entry would count as current.
    return !currentChapterTitle.isEmpty() && !label.isEmpty() && currentChapterTitle.contains(label);
}

QVariantList forView(const QList<TocItem> &toc, const QString &currentChapterTitle)
{
    return forView(flatten(toc), [&](qsizetype, const Row &row) { return isCurrent(row.item.label, currentChapterTitle); });
}

QVariantList forView(const QList<Row> &rows, const std::function<bool(qsizetype index, const Row &row)> &isCurrentRow)
{
    QVariantList list;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        list.append(QVariantMap{
            {QStringLiteral("label"), row.item.label.isEmpty() ? QStringLiteral("无标题章节") : row.item.label},
            {QStringLiteral("href"), row.item.href},
            {QStringLiteral("depth"), row.depth},
            {QStringLiteral("current"), isCurrentRow(i, row)}});
    }
    return list;
}

} // namespace wren::TocEntries
