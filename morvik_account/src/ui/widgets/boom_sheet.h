#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace morvik {

class UiHost;

// The kit's one frame for small modal conversations (BoomSheet.qml): its
// closing modes, its button styles and the rules of its button bar.
namespace Boom {
Q_NAMESPACE
QML_ELEMENT

// How the user may close the frame. "Back" is Escape on the desktop.
enum class Closable {
    Dismissible, // a tap outside and Escape close it
    Prompted,    // Escape closes it, a tap outside does not
    Gated,       // neither; the close button still does
    Forced,      // nothing closes it but its own actions; no close button
};
Q_ENUM_NS(Closable)

enum class ActionStyle { Primary, Outline, Secondary, DangerOutline, DangerFilled };
Q_ENUM_NS(ActionStyle)
} // namespace Boom

using BoomClosable = Boom::Closable;
using BoomActionStyle = Boom::ActionStyle;

struct BoomClosingRules
{
    bool outsideTapCloses = false;
    bool escapeCloses = false;
    bool closeButtonAllowed = false;
};
BoomClosingRules boomClosingRules(BoomClosable closable);

// The close button shows when asked for, when there is a title to sit beside,
// and never on a forced frame.
bool boomShowsCloseButton(BoomClosable closable, bool showClose, bool hasTitle);

// Where each action of the bar goes, as indexes into the action list: one row
// (the first danger-outline action, every outline action, the first primary
// action), under it the first danger-filled action at full width, under that
// every secondary action as centred text buttons. Further primary,
// danger-outline and danger-filled actions are not shown.
struct BoomActionsLayout
{
    int dangerOutline = -1;
    QList<int> outlines;
    int primary = -1;
    int dangerFilled = -1;
    QList<int> secondaries;

    bool hasRow() const { return dangerOutline >= 0 || primary >= 0 || !outlines.isEmpty(); }
    bool operator==(const BoomActionsLayout &) const = default;
};
BoomActionsLayout layoutBoomActions(const QList<BoomActionStyle> &styles);

// A centred dialog on desktop platforms and on screens whose shorter side is
// 600 px or more; a bottom sheet on phones.
bool boomUseCenteredDialog(bool desktopPlatform, double shortestSide);

// One button of the bar as QML declares it; `triggered` runs its action,
// which closes the frame itself when it should.
class BoomAction : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString label MEMBER m_label NOTIFY changed)
    Q_PROPERTY(morvik::Boom::ActionStyle style MEMBER m_style NOTIFY changed)
    // The icon file, shown on filled buttons.
    Q_PROPERTY(QString icon MEMBER m_icon NOTIFY changed)
    Q_PROPERTY(bool enabled MEMBER m_enabled NOTIFY changed)
    Q_PROPERTY(bool busy MEMBER m_busy NOTIFY changed)
    Q_PROPERTY(QVariant value MEMBER m_value NOTIFY changed)

public:
    using QObject::QObject;

Q_SIGNALS:
    void triggered();
    void changed();

private:
    QString m_label;
    BoomActionStyle m_style = BoomActionStyle::Primary;
    QString m_icon;
    bool m_enabled = true;
    bool m_busy = false;
    QVariant m_value;
};

// The rules above for QML.
class BoomRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // {outsideTapCloses, escapeCloses, closeButtonAllowed}
    Q_INVOKABLE QVariantMap closingRules(morvik::Boom::Closable closable) const;
    Q_INVOKABLE bool showsCloseButton(morvik::Boom::Closable closable, bool showClose, bool hasTitle) const;
    // {dangerOutline, outlines, primary, dangerFilled, secondaries, hasRow}
    // for the styles of the actions in order.
    Q_INVOKABLE QVariantMap layoutActions(const QVariantList &styles) const;
};

// A button of a sheet that C++ opens: pressing it closes the sheet with `value`.
struct BoomSheetAction
{
    QString label;
    BoomActionStyle style = BoomActionStyle::Primary;
    QVariant value;
    QString icon;
};

// A sheet of text and buttons (a confirmation, a notice), opened from C++.
// No aggregate, like every value handed to a coroutine here (see UiView).
struct BoomSheetOptions
{
    BoomSheetOptions() = default;

    QString title;
    QString subtitle;
    QString message;
    QList<BoomSheetAction> actions;
    BoomClosable closable = BoomClosable::Dismissible;
    bool showClose = true;
    double maxHeightRatio = 0.86;
};

// Resolves with the value of the pressed button, or empty when the sheet was
// closed another way.
QCoro::Task<std::optional<QVariant>> showBoomSheet(UiHost &host, BoomSheetOptions options);

} // namespace morvik
