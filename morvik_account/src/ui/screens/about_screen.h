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
    Q_PROPERTY(QString tagline READ tagline CONSTANT)
    // The packaged app icon as a URL, or "" (the page draws the shield tile).
    Q_PROPERTY(QString iconSource READ iconSource CONSTANT)
    // {name, bio, avatar (a web link or ""), home, producedBy, role, company}
    Q_PROPERTY(QVariantMap maker READ maker CONSTANT)
    // [{title, badge, color, subtitle}] of the follow card, in its order.
    Q_PROPERTY(QVariantList contacts READ contacts CONSTANT)
    Q_PROPERTY(QString footer READ footer CONSTANT)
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
    QString tagline() const;
    QString iconSource() const;
    QVariantMap maker() const;
    QVariantList contacts() const;
    QString footer() const;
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
    // A tap on the follow card's cell `index` (see contacts).
    Q_INVOKABLE void openContact(int index);
    Q_INVOKABLE void openFeedback();
    Q_INVOKABLE void deleteAccount();

    QCoro::Task<> checkUpdateFlow();
    QCoro::Task<> deleteAccountFlow();
    QCoro::Task<> performDeletion();
    QCoro::Task<> recommendFlow();
    QCoro::Task<> contactSheetFlow(bool group);

Q_SIGNALS:
    void changed();
    void settled();

private:
    QCoro::Task<> changelogFlow();

    bool m_busy = false;
    bool m_checking = false;
};

} // namespace morvik
