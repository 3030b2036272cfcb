/*
 * Implements the page link on top of a web view bridge that it owns, passing calls down and the
 * bridge's signals up. Script, colour and dispose calls resume when the bridge's own task has
 * finished, and a failure there reaches the awaiting caller.
 */
#include "reader_page_link.h"

#include "features/reader/reader_web_view_bridge.h"

namespace wren {

BridgePageLink::BridgePageLink(std::unique_ptr<ReaderWebViewBridge> bridge)
    : m_bridge(std::move(bridge))
{
    // Signals are chained to signals, so listeners connect to the link and need not know the
    // bridge type.
    connect(m_bridge.get(), &ReaderWebViewBridge::ready, this, &ReaderPageLink::ready);
    connect(m_bridge.get(), &ReaderWebViewBridge::webMessage, this, &ReaderPageLink::webMessage);
}

// Defined here because the header only forward-declares the bridge, and the unique_ptr needs the
// complete type to delete it.
BridgePageLink::~BridgePageLink() = default;

QCoro::Task<> BridgePageLink::run(QString script)
{
    co_await m_bridge->runJavaScript(script);
}

QCoro::Task<> BridgePageLink::setBackgroundColor(QColor color)
{
    co_await m_bridge->setBackgroundColor(color);
}

void BridgePageLink::reload()
{
    m_bridge->reload();
}

QCoro::Task<> BridgePageLink::dispose()
{
    co_await m_bridge->dispose();
}

} // namespace wren
