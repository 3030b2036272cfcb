#pragma once

#include "utils/ordered_json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <vector>

namespace morvik {

class CredentialStore;
class Preferences;

// Secrets that an earlier installation left in clear in a preference: a JSON
// object (stored as its text) some members of which are secret.
struct PlainSecret
{
    enum class Form {
        // The credential entry holds the one member's text.
        text,
        // The credential entry holds a JSON object of the secret members, merged into what it held.
        object,
    };

    QString preferenceKey;
    QStringList members;
    QString credentialKey;
    Form form = Form::text;
    // What the user calls it, for the message that asks for it again.
    QString label;
};

// Takes every such secret out of the preferences file. When the credential
// store keeps it (it gives back what it was given), it moves there; when there
// is no store (no Secret Service), it is cleared all the same, since a secret
// must not stay readable in a plain file, and its label is reported so that
// the user can be asked to enter it again. The rest of the preference stays.
class PlainSecretMigration
{
public:
    PlainSecretMigration(Preferences &preferences, CredentialStore &credentials);

    // The labels of the secrets cleared without a store to keep them, each once, in order.
    QCoro::Task<QStringList> run(std::vector<PlainSecret> secrets);

    // The message that tells the user why `labels` must be entered again.
    static QString reEntryMessage(const QStringList &labels);

private:
    // True when the store now holds the secret members `found`.
    QCoro::Task<bool> keep(PlainSecret secret, OrderedJson found);

    Preferences &m_preferences;
    CredentialStore &m_credentials;
};

} // namespace morvik
