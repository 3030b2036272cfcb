#pragma once

#include "utils/ordered_json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "kit_view_model.h"

namespace morvik {

namespace Auth {
Q_NAMESPACE
QML_ELEMENT
enum class Mode { Email, Login, Register };
Q_ENUM_NS(Mode)
} // namespace Auth
using AuthMode = Auth::Mode;

// What the server's "value" says about an address: 2 and 3 have an account.
// A number is truncated, a text holding a number is read, anything else is -1.
qint64 emailStatusValue(const OrderedJson &data);

// The login and registration page: the e-mail first, then the password (a
// known address) or the password and a nickname (a new one). Passwords go to
// the session as typed and are kept nowhere else.
class LoginViewModel : public KitViewModel
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(morvik::Auth::Mode mode READ mode NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString nickname READ nickname WRITE setNickname NOTIFY changed)
    Q_PROPERTY(bool agreed READ agreed WRITE setAgreed NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
    Q_PROPERTY(QString nicknameError READ nicknameError NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString submitLabel READ submitLabel NOTIFY changed)

public:
    static constexpr int kMinPasswordLength = 6;

    explicit LoginViewModel(QObject *parent = nullptr);

    AuthMode mode() const { return m_mode; }
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    QString password() const { return m_password; }
    void setPassword(const QString &password);
    QString nickname() const { return m_nickname; }
    void setNickname(const QString &nickname);
    bool agreed() const { return m_agreed; }
    void setAgreed(bool agreed);
    bool loading() const { return m_loading; }
    QString emailError() const { return m_emailError; }
    QString passwordError() const { return m_passwordError; }
    QString nicknameError() const { return m_nicknameError; }
    QString title() const;
    QString subtitle() const;
    QString submitLabel() const;

    Q_INVOKABLE void submit();
    Q_INVOKABLE void back();
    Q_INVOKABLE void forgotPassword();
    Q_INVOKABLE void openAgreement() const;
    Q_INVOKABLE void openPrivacy() const;

    QCoro::Task<> submitFlow();

Q_SIGNALS:
    void changed();
    // Signed in: the page closes.
    void done();
    // A step of submit() ended; for tests.
    void settled();

private:
    QCoro::Task<> checkEmail();
    QCoro::Task<> submitLogin();
    QCoro::Task<> submitRegister();
    QCoro::Task<bool> askAgreement();
    void setLoading(bool loading);

    AuthMode m_mode = AuthMode::Email;
    QString m_email;
    QString m_password;
    QString m_nickname;
    bool m_agreed = false;
    bool m_loading = false;
    QString m_emailError;
    QString m_passwordError;
    QString m_nicknameError;
};

} // namespace morvik
