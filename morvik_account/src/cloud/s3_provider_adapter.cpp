/*
 * Describes the S3 settings form as an ordered list of fields, each giving its key, label,
 * placeholder, secret flag, keyboard and optional help text.
 */
#include "s3_provider_adapter.h"

namespace morvik {

QList<CloudFieldDescriptor> S3ProviderAdapter::fields() const
{
    using Keyboard = CloudFieldDescriptor::Keyboard;
    // Values are matched by position, so their order within an entry matters. The key "secretKey"
    // is spelled as in SecureCredentialStore::isSecretEntry(); an entry stored under another name
    // would stay in the preferences.
    return {
        {QStringLiteral("endpoint"), QStringLiteral("服务端点"), QStringLiteral("https://s3.us-east-1.amazonaws.com"),
         false, Keyboard::url, std::nullopt},
        {QStringLiteral("accessKey"), QStringLiteral("Access Key"), QStringLiteral("你的 Access Key"), false,
         Keyboard::text, std::nullopt},
        {QStringLiteral("secretKey"), QStringLiteral("Secret Key"), QStringLiteral("你的 Secret Key"), true,
         Keyboard::text, std::nullopt},
        {QStringLiteral("bucket"), QStringLiteral("Bucket 名称"), QStringLiteral("your-bucket"), false, Keyboard::text,
         std::nullopt},
        {QStringLiteral("region"), QStringLiteral("Region（可选）"), QStringLiteral("如 us-east-1 / oss-cn-hangzhou"),
         false, Keyboard::text, std::nullopt},
        {QStringLiteral("pathStyle"), QStringLiteral("Path-Style 地址"), QString(), false, Keyboard::text,
         QStringLiteral("MinIO / Cloudflare R2 / 纯 IP 地址会自动启用；关闭后若服务不兼容可手动开启（AWS S3 / "
                        "阿里云 OSS 等保持关闭）")},
    };
}

} // namespace morvik
