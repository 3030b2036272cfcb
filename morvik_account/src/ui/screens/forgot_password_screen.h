#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace morvik {

class Timer;
class UiHost;

// Pushes the password reset page, its e-mail field filled with `email`, onto
// the navigator around `near`.
QCoro::Task<> showForgotPasswordScreen(UiHost &host, QString email, QObject *near = nullptr);

// The password reset page: the server e-mails a code, then the code and the
// new password (twice) reset it. A new code may be asked for 60 s after the
// last one was sent. The code and the passwords are kept nowhere else.
class ForgotPasswordViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // 0 sending the code, 1 entering it with the new password.
    Q_PROPERTY(int step READ step NOTIFY changed)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY changed)
    Q_PROPERTY(QString captcha MEMBER m_captcha NOTIFY changed)
    Q_PROPERTY(QString newPassword MEMBER m_newPassword NOTIFY changed)
    Q_PROPERTY(QString confirmation MEMBER m_confirmation NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(int countdown READ countdown NOTIFY changed)
    Q_PROPERTY(QString emailError READ emailError NOTIFY changed)
    Q_PROPERTY(QString captchaError READ captchaError NOTIFY changed)
    Q_PROPERTY(QString newPasswordError READ newPasswordError NOTIFY changed)

public:
    static constexpr int kResendSeconds = 60;

    explicit ForgotPasswordViewModel(QObject *parent = nullptr);
    ~ForgotPasswordViewModel() override;

    int step() const { return m_step; }
    QString email() const { return m_email; }
    void setEmail(const QString &email);
    bool loading() const { return m_loading; }
    int countdown() const { return m_countdown; }
    QString emailError() const { return m_emailError; }
    QString captchaError() const { return m_captchaError; }
    QString newPasswordError() const { return m_newPasswordError; }

    Q_INVOKABLE void sendCaptcha();
    Q_INVOKABLE void resetPassword();

    QCoro::Task<> sendFlow();
    QCoro::Task<> resetFlow();

Q_SIGNALS:
    void changed();
    void done();

private:
    void startCountdown();
    void setLoading(bool loading);

    int m_step = 0;
    QString m_email;
    QString m_captcha;
    QString m_newPassword;
    QString m_confirmation;
    bool m_loading = false;
    int m_countdown = 0;
    QString m_emailError;
    QString m_captchaError;
    QString m_newPasswordError;
    std::unique_ptr<Timer> m_timer;
};

} // namespace morvik
