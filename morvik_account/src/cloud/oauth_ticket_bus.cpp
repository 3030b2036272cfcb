/*
 * Keeps the pending ticket in one process-wide object and changes it before signalling; consuming
 * when none is held signals nothing.
 */
#include "oauth_ticket_bus.h"

namespace morvik {

OAuthTicketBus &OAuthTicketBus::instance()
{
    static OAuthTicketBus bus;
    return bus;
}

QString OAuthTicketBus::receive(const QString &ticket)
{
    m_ticket = ticket;
    Q_EMIT ticketChanged();
    return ticket;
}

void OAuthTicketBus::consume()
{
    if (!m_ticket) {
        return;
    }
    m_ticket.reset();
    Q_EMIT ticketChanged();
}

} // namespace morvik
