#pragma once

#include "config/account_config.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace morvik {

// Keeps the app behind the user's consent to the current agreement version.
// The gate builds its content only once `agreed`; until the stored flag has
// been read it shows nothing, then the consent page.
class PrivacyConsentGateModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool flagRead READ flagRead NOTIFY changed)
    Q_PROPERTY(bool agreed READ agreed NOTIFY changed)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    Q_PROPERTY(QString agreementUrl READ agreementUrl CONSTANT)
    Q_PROPERTY(QString privacyUrl READ privacyUrl CONSTANT)

public:
    explicit PrivacyConsentGateModel(QObject *parent = nullptr);

    // "morvik_account_privacy_agreed_" + app id + "_v" + agreement version.
    static QString consentKey(const MorvikAccountConfig &config);

    bool flagRead() const { return m_flagRead; }
    bool agreed() const { return m_agreed; }
    QString appName() const;
    QString agreementUrl() const;
    QString privacyUrl() const;

    // Reads the stored flag; without the kit (a window of the shell alone)
    // the content shows at once.
    Q_INVOKABLE void check();
    Q_INVOKABLE void agree();
    // Asks "确定退出？"; "退出" ends the process with code 0, storing nothing.
    Q_INVOKABLE void refuse();

    QCoro::Task<> readFlag();
    QCoro::Task<> writeFlag();
    QCoro::Task<> confirmRefusal();

Q_SIGNALS:
    void changed();

private:
    bool m_flagRead = false;
    bool m_agreed = false;
};

} // namespace morvik
