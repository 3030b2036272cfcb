/*
 * Presents S3 storage through the CloudProviderAdapter interface with a constant id, a display
 * label and its form fields.
 */
#pragma once

#include "cloud_provider_adapter.h"

namespace morvik {

// S3-compatible object storage.
class S3ProviderAdapter final : public CloudProviderAdapter
{
public:
    QString id() const override { return QStringLiteral("s3"); }
    QString displayName() const override { return QStringLiteral("S3 对象存储"); }
    QList<CloudFieldDescriptor> fields() const override;
};

} // namespace morvik
