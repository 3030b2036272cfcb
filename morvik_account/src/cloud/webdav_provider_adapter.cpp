/*
 * Describes the WebDAV login form as data: the fields to fill in and a preset that supplies the
 * server address.
 */
#include "webdav_provider_adapter.h"

namespace morvik {

const QString WebDavProviderAdapter::kJianguoyunDavUrl = QStringLiteral("https://dav.jianguoyun.com/dav/");

QList<CloudFieldDescriptor> WebDavProviderAdapter::fields() const
{
    using Keyboard = CloudFieldDescriptor::Keyboard;
    // The keys "serverUrl", "username" and "password" are the ones WebDavBackend::init reads, so
    // they have to change together.
    return {
        {QStringLiteral("serverUrl"), QStringLiteral("服务器地址"), kJianguoyunDavUrl, false, Keyboard::url, std::nullopt},
        {QStringLiteral("username"), QStringLiteral("账号"), QStringLiteral("邮箱或用户名"), false, Keyboard::text,
         std::nullopt},
        {QStringLiteral("password"), QStringLiteral("密码（应用密码）"), QStringLiteral("坚果云请使用应用密码"), true,
         Keyboard::text,
         QStringLiteral("坚果云需在网页版「账户信息 → 安全选项」生成应用密码，不能使用登录密码。")},
    };
}

QList<CloudFieldPreset> WebDavProviderAdapter::presets() const
{
    // Refers to the field by its key, which must stay equal to the one in fields().
    return {{QStringLiteral("坚果云"), {{QStringLiteral("serverUrl"), kJianguoyunDavUrl}}}};
}

} // namespace morvik
