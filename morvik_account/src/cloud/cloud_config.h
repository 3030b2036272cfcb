#pragma once

#include "utils/ordered_json.h"

#include <QString>

namespace morvik {

// The S3 settings of a credential's fields.
struct CloudConfig
{
    QString endpoint;
    QString accessKey;
    QString secretKey;
    QString bucket;
    QString region = QStringLiteral("us-east-1");
    // Address the bucket in the path ("/bucket/key") instead of the host name.
    bool pathStyle = false;

    // Absent text entries are empty ("us-east-1" for the region); a text entry
    // of another JSON type throws std::invalid_argument. "pathStyle" is a bool,
    // or a text that reads "true" in any case; otherwise the endpoint decides
    // (S3Backend::detectPathStyle).
    static CloudConfig fromCredentialFields(const OrderedJson &fields);
};

} // namespace morvik
