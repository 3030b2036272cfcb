/*
 * Holds the turns of a conversation as a flat list and announces each change to the view as
 * narrowly as it can. Turns are appended or dropped at the end, and the last one's text is
 * replaced while it grows. Whether a row is the last is computed and not stored, so a change of
 * length also has to announce that role for the row that gains or loses it.
 */
#include "ai_conversation_model.h"

namespace wren {

int AiConversationModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant AiConversationModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const AiConversationEntry &entry = m_entries.at(index.row());
    switch (role) {
    case RoleName:
        return entry.role;
    case ContentRole:
        return entry.content;
    case ModeRole:
        return entry.mode.value_or(QString());
    case IsLastRole:
        return index.row() == m_entries.size() - 1;
    default:
        return {};
    }
}

QHash<int, QByteArray> AiConversationModel::roleNames() const
{
    return {{RoleName, "role"}, {ContentRole, "content"}, {ModeRole, "mode"}, {IsLastRole, "isLast"}};
}

void AiConversationModel::append(AiConversationEntry entry)
{
    const int row = int(m_entries.size());
    beginInsertRows({}, row, row);
    m_entries.append(std::move(entry));
    endInsertRows();
    // The former last row now answers false: if this entry became row 2, row 1 is announced.
    if (row > 0) {
        const QModelIndex previous = index(row - 1);
        Q_EMIT dataChanged(previous, previous, {IsLastRole});
    }
}

void AiConversationModel::setLastContent(const QString &content)
{
    if (m_entries.isEmpty() || m_entries.last().content == content) {
        return;
    }
    m_entries.last().content = content;
    const QModelIndex last = index(int(m_entries.size()) - 1);
    Q_EMIT dataChanged(last, last, {ContentRole});
}

void AiConversationModel::truncate(qsizetype count)
{
    if (count >= m_entries.size()) {
        return;
    }
    // With 5 entries and a count of 2, rows 2 to 4 go and row 1 becomes the last.
    beginRemoveRows({}, int(count), int(m_entries.size()) - 1);
    m_entries.resize(count);
    endRemoveRows();
    if (count > 0) {
        const QModelIndex last = index(int(count) - 1);
        Q_EMIT dataChanged(last, last, {IsLastRole});
    }
}

void AiConversationModel::clear()
{
    truncate(0);
}

} // namespace wren
