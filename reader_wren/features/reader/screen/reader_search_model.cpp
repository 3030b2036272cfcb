/*
 * Keeps the query, hits and status of the full-text search, and leaves the searching itself to
 * whoever listens. A new query resets the state and is announced; hit lists then come back through
 * deliver(), which accepts them only under the current query. A start query for the sheet is held
 * apart from the running search and handed out once.
 */
#include "reader_search_model.h"

#include <QVariantMap>

#include <utility>

namespace wren {

QVariantList ReaderSearchModel::resultsForView() const
{
    QVariantList list;
    for (const SearchMatchResult &result : m_results) {
        list.append(QVariantMap{{QStringLiteral("cfi"), result.cfi}, {QStringLiteral("excerpt"), result.excerpt}});
    }
    return list;
}

QString ReaderSearchModel::statusText() const
{
    // The order of these tests matters: while a search runs without hits, the no-match text below
    // would otherwise show too early.
    if (m_searching && m_results.isEmpty()) {
        return QStringLiteral("正在遍历全书检索中...");
    }
    if (!m_lastQuery.isEmpty() && m_results.isEmpty()) {
        return QStringLiteral("未找到包含 \"%1\" 的内容").arg(m_lastQuery);
    }
    if (m_results.isEmpty()) {
        return QStringLiteral("输入关键词搜索全书内容");
    }
    return {};
}

QString ReaderSearchModel::cutNotice() const
{
    if (!m_cutAt) {
        return {};
    }
    const QString shown = QStringLiteral("结果过多，只列出前 %1 条").arg(m_results.size());
    // An unset value means no cut, while an empty title means the search stopped in a chapter
    // without one. The count shown is that of the list now held.
    return m_cutAt->isEmpty() ? shown + QStringLiteral("，之后的章节未检索")
                              : shown + QStringLiteral("，检索止于「%1」").arg(*m_cutAt);
}

void ReaderSearchModel::search(const QString &text)
{
    const QString query = text.trimmed();
    if (query.isEmpty() || query == m_lastQuery) {
        return;
    }
    // The state is reset and announced before the request goes out, so a host that answers at once
    // delivers into the new search and its hits are not wiped.
    m_lastQuery = query;
    m_searching = true;
    m_cutAt.reset();
    m_results.clear();
    Q_EMIT changed();
    Q_EMIT searchRequested(query);
}

void ReaderSearchModel::clear()
{
    // Forgetting the query lets the same text pass the repeat test in search(), and makes
    // deliver() drop late hits of the query just cleared.
    m_lastQuery.clear();
    m_cutAt.reset();
    m_results.clear();
    Q_EMIT changed();
}

void ReaderSearchModel::deliver(const QString &query, const QList<SearchMatchResult> &results, bool complete,
                                std::optional<QString> cutAt)
{
    if (query != m_lastQuery) {
        return;
    }
    // The list replaces the earlier one instead of extending it, so a growing search has to
    // deliver all hits so far each time.
    m_results = results;
    m_searching = !complete;
    m_cutAt = std::move(cutAt);
    Q_EMIT changed();
}

void ReaderSearchModel::setInitialQuery(const QString &query)
{
    m_initialQuery = query.trimmed();
}

QString ReaderSearchModel::takeInitialQuery()
{
    return std::exchange(m_initialQuery, QString());
}

} // namespace wren
