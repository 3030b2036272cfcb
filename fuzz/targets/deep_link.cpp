// Deep links: any program can start the app with any argument, and a second
// launch forwards its arguments to the running window.
#include "fuzz_support.h"

#include "app_startup.h"
#include "platform/deep_link_source.h"

#include <QUrlQuery>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString argument = wrenly::fuzz::text(data, size);
    const std::optional<QUrl> link = morvik::DeepLinkSource::linkFromArgument(argument);
    const std::optional<QString> ticket = wren::oauthTicketOf(link);
    if (!link) {
        FUZZ_CHECK(!ticket);
        return 0;
    }
    FUZZ_CHECK(link->isValid());
    FUZZ_CHECK(link->scheme().compare(QLatin1String("reader"), Qt::CaseInsensitive) == 0);
    if (ticket) {
        FUZZ_CHECK(link->host().compare(QLatin1String("oauth"), Qt::CaseInsensitive) == 0);
        FUZZ_CHECK(QUrlQuery(*link).hasQueryItem(QStringLiteral("ticket")));
    }

    // The link the running window receives from a second launch is the same
    // text again: it must give the same ticket as the first launch's link.
    morvik::DeepLinkSource source;
    std::optional<QUrl> delivered;
    QObject::connect(&source, &morvik::DeepLinkSource::linkReceived, [&](const QUrl &url) { delivered = url; });
    source.deliverArguments({QStringLiteral("--flag"), argument});
    FUZZ_CHECK(delivered == link);
    source.setInitialArguments({argument, QStringLiteral("reader://other")});
    FUZZ_CHECK(source.initialLink() == link);

    // Written out and read again (as a browser hands it back), the link keeps its ticket.
    const std::optional<QUrl> reparsed = morvik::DeepLinkSource::linkFromArgument(link->toString(QUrl::FullyEncoded));
    FUZZ_CHECK(reparsed.has_value());
    FUZZ_CHECK(wren::oauthTicketOf(reparsed) == ticket);
    return 0;
}
