#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace morvik {

class Preferences;

// Where the account's avatar picture is: the preference
// "morvik_account_avatar_path_" + app id (an absolute file path, or absent),
// and a counter that whoever stores a new path raises so shown avatars reload.
class AvatarStore : public QObject
{
    Q_OBJECT
public:
    static AvatarStore &instance();

    static QString key(const QString &appId);
    // "" when the preference is absent.
    static QString path(const Preferences &preferences, const QString &appId);

    int version() const { return m_version; }
    void bump();

Q_SIGNALS:
    void versionChanged();

private:
    AvatarStore() = default;
    int m_version = 0;
};

// The stored path for an avatar in QML, reloaded on every change of the store.
class AvatarSource : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path NOTIFY pathChanged)

public:
    explicit AvatarSource(QObject *parent = nullptr);

    QString path() const { return m_path; }

Q_SIGNALS:
    void pathChanged();

private:
    void reload();
    QString m_path;
};

} // namespace morvik
