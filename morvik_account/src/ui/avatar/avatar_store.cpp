/*
 * Carries a change of the stored avatar path to QML. bump() only announces: every AvatarSource
 * then rereads the preference itself, so the new path has to be stored before bump() is called.
 */
#include "avatar_store.h"

#include "platform/preferences.h"
#include "providers/provider_container.h"
#include "ui/screens/kit_screens.h"

namespace morvik {

AvatarStore &AvatarStore::instance()
{
    static AvatarStore store;
    return store;
}

QString AvatarStore::key(const QString &appId)
{
    return QStringLiteral("morvik_account_avatar_path_") + appId;
}

QString AvatarStore::path(const Preferences &preferences, const QString &appId)
{
    return preferences.getString(key(appId)).value_or(QString());
}

void AvatarStore::bump()
{
    ++m_version;
    Q_EMIT versionChanged();
}

AvatarSource::AvatarSource(QObject *parent)
    : QObject(parent)
{
    connect(&AvatarStore::instance(), &AvatarStore::versionChanged, this, &AvatarSource::reload);
    reload();
}

void AvatarSource::reload()
{
    KitScreens *kit = KitScreens::instance();
    // Without kit screens the path is empty, until a reload after a later bump() finds them.
    const QString path = kit ? AvatarStore::path(kit->kit().preferences(), kit->config().appId) : QString();
    if (path != m_path) {
        m_path = path;
        Q_EMIT pathChanged();
    }
}

} // namespace morvik
