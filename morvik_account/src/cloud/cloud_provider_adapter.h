#pragma once

#include "cloud_credential.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace morvik {

// One input of a credential form.
struct CloudFieldDescriptor
{
    enum class Keyboard { url, text };

    // The credential field it fills.
    QString key;
    QString label;
    QString hint;
    // Shown masked.
    bool obscure = false;
    Keyboard keyboard = Keyboard::text;
    std::optional<QString> help;
};

// Ready-made field values for a well-known service, offered as one tap.
struct CloudFieldPreset
{
    QString label;
    QList<std::pair<QString, QString>> values;
};

// A drive authorised in the browser: the page to open, the button that opens
// it, and the exchange of the ticket the page hands back for a credential.
struct CloudOAuthFlow
{
    QString authorizeUrl;
    QString buttonLabel;
    std::function<QCoro::Task<CloudCredential>(QString ticket)> exchangeTicket;
};

// The answer of a connection test, as shown to the user.
struct CloudTestResult
{
    bool ok = false;
    QString message;
};

// One kind of cloud drive as the settings screens draw it.
class CloudProviderAdapter
{
public:
    virtual ~CloudProviderAdapter() = default;

    // Equal to the credential type it handles.
    virtual QString id() const = 0;
    virtual QString displayName() const = 0;
    // In form order.
    virtual QList<CloudFieldDescriptor> fields() const = 0;
    virtual QList<CloudFieldPreset> presets() const { return {}; }
    // None for a drive configured by form only.
    virtual std::optional<CloudOAuthFlow> oauthFlow() const { return std::nullopt; }
    // An e-mail address keeps its first two characters and its "@" part
    // ("alice@example.com" → "al***@example.com"); anything else two characters
    // at each end ("abcdef" → "ab***ef"); up to four characters show only the first.
    virtual QString maskAccount(const QString &account) const;
    // The host name of the credential's address, without port; the address
    // itself when it is no URI.
    virtual QString hostOf(const CloudCredential &credential) const;
};

} // namespace morvik
