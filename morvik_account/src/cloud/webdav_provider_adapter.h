#pragma once

#include "cloud_provider_adapter.h"

namespace morvik {

// WebDAV servers, with a one-tap preset for 坚果云.
class WebDavProviderAdapter final : public CloudProviderAdapter
{
public:
    static const QString kJianguoyunDavUrl;

    QString id() const override { return QStringLiteral("webdav"); }
    QString displayName() const override { return QStringLiteral("WebDAV"); }
    QList<CloudFieldDescriptor> fields() const override;
    QList<CloudFieldPreset> presets() const override;
};

} // namespace morvik
