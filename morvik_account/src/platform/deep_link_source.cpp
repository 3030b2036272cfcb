/*
 * Picks reader links out of command-line arguments. At startup the first link is stored and
 * nothing is emitted; later launches emit a signal for each link, in argument order, before the
 * whole list goes out.
 */
#include "deep_link_source.h"

namespace morvik {

std::optional<QUrl> DeepLinkSource::linkFromArgument(const QString &argument)
{
    const QUrl url(argument, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("reader"), Qt::CaseInsensitive) != 0) {
        return std::nullopt;
    }
    return url;
}

void DeepLinkSource::setInitialArguments(const QStringList &arguments)
{
    // Cleared first, so arguments without a link leave no earlier link behind.
    m_initialLink.reset();
    for (const QString &argument : arguments) {
        if (auto link = linkFromArgument(argument)) {
            m_initialLink = *link;
            return;
        }
    }
}

void DeepLinkSource::deliverArguments(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (auto link = linkFromArgument(argument)) {
            Q_EMIT linkReceived(*link);
        }
    }
    Q_EMIT argumentsReceived(arguments);
}

} // namespace morvik
