#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace morvik {

// Hands an OAuth ticket from a "reader://oauth?ticket=…" link to the cloud
// settings screen. Holds one ticket at most: a newer link replaces one not yet
// taken. The ticket is a credential: it is never logged.
class OAuthTicketBus : public QObject
{
    Q_OBJECT
public:
    static OAuthTicketBus &instance();

    const std::optional<QString> &ticket() const { return m_ticket; }
    QString receive(const QString &ticket);
    void consume();

Q_SIGNALS:
    void ticketChanged();

private:
    std::optional<QString> m_ticket;
};

} // namespace morvik
