#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "kit_view_model.h"

namespace morvik {

class UiHost;

// "Version 1.2.0 (12)", "Version 1.2.0", "Version 12", or "" when the
// version name is empty and the build number is 0 or less.
QString aboutVersionText(const QString &versionName, qint64 buildNumber);

// Whether a recommended app's icon is loaded: only from http and https links.
bool isWebIcon(const QString &url);

// The about page: the app, the maker, the principles, the version and
// account actions (update check, changelog, legal pages, account deletion).
class AboutViewModel : public KitViewModel
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString slogan READ slogan CONSTANT)
    Q_PROPERTY(QStringList principles READ principles CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool checking READ checking NOTIFY changed)
    // [{name, icon (a web link or ""), link, desc}]
    Q_PROPERTY(QVariantList otherApps READ otherApps NOTIFY changed)

public:
    explicit AboutViewModel(QObject *parent = nullptr);

    QString appName() const;
    QString versionText() const;
    QString slogan() const;
    QStringList principles() const;
    bool busy() const { return m_busy; }
    bool checking() const { return m_checking; }
    QVariantList otherApps() const;

    Q_INVOKABLE void checkUpdate();
    Q_INVOKABLE void showChangelog();
    Q_INVOKABLE void openDocs() const;
    Q_INVOKABLE void openAgreement() const;
    Q_INVOKABLE void openPrivacy() const;
    Q_INVOKABLE void openLink(const QString &url) const;
    Q_INVOKABLE void recommend();
    Q_INVOKABLE void openFeedback();
    Q_INVOKABLE void deleteAccount();

    QCoro::Task<> checkUpdateFlow();
    QCoro::Task<> deleteAccountFlow();
    QCoro::Task<> performDeletion();

Q_SIGNALS:
    void changed();
    void settled();

private:
    QCoro::Task<> changelogFlow();

    bool m_busy = false;
    bool m_checking = false;
};

} // namespace morvik
