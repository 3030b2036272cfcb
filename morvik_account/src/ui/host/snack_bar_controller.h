#pragma once

#include "snack_bar.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace morvik {

class Clock;
class Timer;

// The window's one snack bar: what it shows and for how long. A new message
// replaces the one shown; the message leaves when its time is up, when it is
// dismissed, when its action runs, or with its owner.
class SnackBarController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the UI host")

    Q_PROPERTY(bool shown READ isShown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
    // Whether the message has its own background colour, and that colour.
    Q_PROPERTY(bool toned READ toned NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    // Rises with every message, so the view can replay its entrance.
    Q_PROPERTY(int serial READ serial NOTIFY changed)

public:
    explicit SnackBarController(Clock &clock, QObject *parent = nullptr);
    ~SnackBarController() override;

    void show(SnackBar snackBar);

    bool isShown() const { return m_shown; }
    QString text() const { return m_current.text; }
    QString actionLabel() const { return m_current.actionLabel; }
    bool toned() const { return m_current.background.isValid(); }
    QColor background() const { return m_current.background; }
    int serial() const { return m_serial; }

    Q_INVOKABLE void triggerAction();
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void changed();

private:
    std::unique_ptr<Timer> m_timer;
    SnackBar m_current;
    QMetaObject::Connection m_ownerConnection;
    bool m_shown = false;
    int m_serial = 0;
};

} // namespace morvik
