#pragma once

#include "models/account_session.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "kit_view_model.h"

#include <optional>

namespace morvik {

class UiHost;

// The letter of the account's avatar: the first character of the nickname,
// else of the e-mail, upper-cased; "M" when both are empty. A character
// outside the basic plane is kept whole.
QString accountLetter(const QString &nickname, const QString &email);

// Pushes the account page.
QCoro::Task<> showAccountScreen(UiHost &host, QObject *near = nullptr);

// The account page: who is signed in, the way to log in or to the account's
// details, and a refresh of the remote configuration. Follows the session.
class AccountViewModel : public KitViewModel
{
    Q_OBJECT
    QML_ELEMENT

    // "loading", "error" or "data".
    Q_PROPERTY(QString state READ state NOTIFY changed)
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString letter READ letter NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)

public:
    explicit AccountViewModel(QObject *parent = nullptr);

    QString state() const;
    bool loggedIn() const;
    QString displayName() const;
    QString email() const;
    QString letter() const;
    bool refreshing() const { return m_refreshing; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void login();
    Q_INVOKABLE void openDetails();

Q_SIGNALS:
    void changed();

private:
    std::optional<AccountSession> session() const;
    QCoro::Task<> refreshFlow(bool showProgress);

    bool m_refreshing = false;
};

} // namespace morvik
