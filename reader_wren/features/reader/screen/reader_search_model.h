#pragma once

#include "features/reader/search_match_result.h"

#include <QObject>
#include <QVariantList>

#include <optional>
#include <QtQml/qqmlregistration.h>

namespace wren {

// The full-text search sheet's state, shared by both readers: the host hands
// each new query on (searchRequested) and delivers hit lists as they grow.
// A list is shown only under the query it answers, so hits of an earlier
// search never appear under a later one.
class ReaderSearchModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a reader screen")

    Q_PROPERTY(QString lastQuery READ lastQuery NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(QVariantList results READ resultsForView NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    // Set while the list stops short of every hit: the reason, for the sheet to say.
    Q_PROPERTY(QString cutNotice READ cutNotice NOTIFY changed)

public:
    using QObject::QObject;

    QString lastQuery() const { return m_lastQuery; }
    bool searching() const { return m_searching; }
    const QList<SearchMatchResult> &results() const { return m_results; }
    QVariantList resultsForView() const;
    // What the result area shows when it holds no hits.
    QString statusText() const;
    QString cutNotice() const;

    // Trims; a blank query or the query already shown does nothing.
    Q_INVOKABLE void search(const QString &text);
    // Empties the field's results, so the same query can be searched again.
    Q_INVOKABLE void clear();
    // The hits found so far for `query`; `complete` once the search ended.
    // `cutAt` is set when the list reached its cap and the search stopped: the
    // title of the chapter where it stopped (empty when it has none).
    void deliver(const QString &query, const QList<SearchMatchResult> &results, bool complete,
                 std::optional<QString> cutAt = std::nullopt);
    // A search the sheet starts as soon as it opens next.
    void setInitialQuery(const QString &query);
    // The query the sheet opening now starts with; it is given once, so a
    // later opening does not search it again.
    Q_INVOKABLE QString takeInitialQuery();

Q_SIGNALS:
    void changed();
    void searchRequested(const QString &query);

private:
    QString m_lastQuery;
    QString m_initialQuery;
    bool m_searching = false;
    std::optional<QString> m_cutAt;
    QList<SearchMatchResult> m_results;
};

} // namespace wren
