/*
 * Turns the loosely typed fields of a credential into S3 settings. Text entries must have the
 * right type, while the path style takes several forms and can fall back on the endpoint, which
 * therefore has to be read first.
 */
#include "cloud_config.h"

#include "transport/s3_backend.h"

#include <stdexcept>

namespace morvik {

namespace {

QString textEntry(const OrderedJson &fields, const char *name, const QString &fallback = {})
{
    const auto it = fields.find(name);
    // Null counts as absent. Any other value that is not text throws, and the message names the
    // entry but leaves out its value, which may be a secret.
    if (it == fields.end() || it->is_null()) {
        return fallback;
    }
    if (!it->is_string()) {
        throw std::invalid_argument(std::string("云盘凭据字段 ") + name + " 应为文本");
    }
    return toQString(it->get<std::string>());
}

} // namespace

CloudConfig CloudConfig::fromCredentialFields(const OrderedJson &fields)
{
    CloudConfig config;
    config.endpoint = textEntry(fields, "endpoint");
    config.accessKey = textEntry(fields, "accessKey");
    config.secretKey = textEntry(fields, "secretKey");
    config.bucket = textEntry(fields, "bucket");
    // An empty region signs like an absent one; no service answers to "".
    const QString region = textEntry(fields, "region");
    if (!region.isEmpty()) {
        config.region = region;
    }
    const auto pathStyle = fields.find("pathStyle");
    if (pathStyle != fields.end() && pathStyle->is_boolean()) {
        config.pathStyle = pathStyle->get<bool>();
    } else if (pathStyle != fields.end() && pathStyle->is_string()) {
        // Any text other than "true" means false and does not reach the detection below.
        config.pathStyle = toQString(pathStyle->get<std::string>()).toLower() == QLatin1String("true");
    } else {
        config.pathStyle = S3Backend::detectPathStyle(config.endpoint);
    }
    return config;
}

} // namespace morvik
