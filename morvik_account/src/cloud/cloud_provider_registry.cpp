/*
 * Holds one process-wide list of adapters, filled with the kit's own on first use; lookup,
 * registration and reset all work on that same list.
 */
#include "cloud_provider_registry.h"

#include "s3_provider_adapter.h"
#include "webdav_provider_adapter.h"

namespace morvik {

namespace {

QList<CloudProviderRegistry::Adapter> kitAdapters()
{
    return {std::make_shared<WebDavProviderAdapter>(), std::make_shared<S3ProviderAdapter>()};
}

QList<CloudProviderRegistry::Adapter> &adapters()
{
    // Built on the first call, so it does not depend on the order in which static objects of other
    // files are set up.
    static QList<CloudProviderRegistry::Adapter> registered = kitAdapters();
    return registered;
}

} // namespace

QList<CloudProviderRegistry::Adapter> CloudProviderRegistry::all()
{
    return adapters();
}

CloudProviderRegistry::Adapter CloudProviderRegistry::byId(const QString &id)
{
    for (const Adapter &adapter : adapters()) {
        if (adapter->id() == id) {
            return adapter;
        }
    }
    return nullptr;
}

void CloudProviderRegistry::registerAdapter(Adapter adapter)
{
    // The adapter must not be null. One that replaces another moves to the end.
    const QString id = adapter->id();
    adapters().removeIf([&](const Adapter &registered) { return registered->id() == id; });
    adapters().append(std::move(adapter));
}

void CloudProviderRegistry::reset()
{
    adapters() = kitAdapters();
}

} // namespace morvik
