#pragma once

#include "cloud_provider_adapter.h"

#include <QList>

#include <memory>

namespace morvik {

// The kinds of cloud drive the settings offer, in display order: WebDAV and
// S3 from the kit, then whatever the app registers at start-up.
class CloudProviderRegistry
{
public:
    using Adapter = std::shared_ptr<const CloudProviderAdapter>;

    CloudProviderRegistry() = delete;

    // A copy: changing it changes nothing registered.
    static QList<Adapter> all();
    static Adapter byId(const QString &id);
    // Replaces every adapter with the same id, then appends.
    static void registerAdapter(Adapter adapter);
    // Back to the kit's own adapters.
    static void reset();
};

} // namespace morvik
