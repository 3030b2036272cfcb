#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

#include <optional>

namespace wren {

// One visible turn of an AI conversation.
struct AiConversationEntry
{
    QString role;
    QString content;
    std::optional<QString> mode;
};

// The turns of the query sheet, oldest first. The answer being received
// changes in place, so the list keeps its rows (and the reader's scroll and
// selection) while it streams.
class AiConversationModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { RoleName = Qt::UserRole + 1, ContentRole, ModeRole, IsLastRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<AiConversationEntry> &entries() const { return m_entries; }
    void append(AiConversationEntry entry);
    void setLastContent(const QString &content);
    // Keeps the first `count` entries.
    void truncate(qsizetype count);
    void clear();

private:
    QList<AiConversationEntry> m_entries;
};

} // namespace wren
