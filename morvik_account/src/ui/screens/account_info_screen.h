#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "kit_view_model.h"

namespace morvik {

class UiHost;

// A registration date as the account's details show it: the local date of
// `createdAtMs` as yyyy-MM-dd, "-" for 0 or less.
QString registrationDate(qint64 createdAtMs);

// Pushes the account's details page.
QCoro::Task<> showAccountInfoScreen(UiHost &host, QObject *near = nullptr);

// The nickname sheet's form: at most 20 UTF-16 units (what the field counts
// and shows as n/20; a longer text is cut before the limit without splitting
// a character); saving needs a text that is not blank.
class NicknameForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(QString counter READ counter NOTIFY changed)
    Q_PROPERTY(bool canSave READ canSave NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)

public:
    static constexpr int kMaxUnits = 20;

    explicit NicknameForm(QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    QString counter() const;
    bool canSave() const;
    bool saving() const { return m_saving; }

    // Saves the trimmed nickname; `saved` when the server took it.
    Q_INVOKABLE void save();
    QCoro::Task<> saveFlow();

Q_SIGNALS:
    void changed();
    void saved();
    void settled();

private:
    QString m_text;
    bool m_saving = false;
};

// The account's details: ids to copy, the nickname and password changes,
// logging out and the legal pages. Everything follows the session.
class AccountInfoViewModel : public KitViewModel
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    Q_PROPERTY(QString email READ email NOTIFY changed)
    Q_PROPERTY(QString letter READ letter NOTIFY changed)
    Q_PROPERTY(QString nickname READ nickname NOTIFY changed)
    // [{label, value, copyable}]
    Q_PROPERTY(QVariantList details READ details NOTIFY changed)

public:
    explicit AccountInfoViewModel(QObject *parent = nullptr);

    bool loggedIn() const;
    QString displayName() const;
    QString email() const;
    QString letter() const;
    QString nickname() const;
    QVariantList details() const;

    Q_INVOKABLE void copy(const QString &text) const;
    Q_INVOKABLE void editNickname();
    Q_INVOKABLE void changePassword();
    Q_INVOKABLE void logout();
    Q_INVOKABLE void openAgreement() const;
    Q_INVOKABLE void openPrivacy() const;

    QCoro::Task<> logoutFlow();

Q_SIGNALS:
    void changed();
    void done();

private:
    QCoro::Task<> nicknameFlow();
};

} // namespace morvik
