#pragma once

#include "models/app_version_config.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace morvik {

class UiHost;

// The update sheet's answers.
namespace UpdateSheet {
Q_NAMESPACE
QML_ELEMENT
enum class Action { Update, Later, Ignore };
Q_ENUM_NS(Action)
} // namespace UpdateSheet
using UpdateSheetAction = UpdateSheet::Action;

// How a start-up treats the remote configuration's offer. This desktop build
// takes the offer as it is: the offer's page (or, without one, its file link)
// opens in the browser, which does any download; the app itself neither
// downloads nor runs an update.
enum class UpdateOffer { None, Optional, Forced };
UpdateOffer decideUpdate(const std::optional<AppVersionConfig> &offer, qint64 requestVersion);

// "v" + the offer's name, or + its build number when the name is empty.
QString updateVersionText(const AppVersionConfig &offer);

// The changelog's lines without blank lines and without a leading bullet
// ("-", "*", "•", "·") or number ("1." "2、" "3)" "4）"), trimmed.
QStringList normalizeChangelogLines(const QString &text);

// The preference flag of an ignored build: morvik_account_update_ignored_<code>_<app id>.
QString updateIgnoredKey(const QString &appId, qint64 code);

// Opens the update sheet (UpdatePromptSheet.qml), with `error` (why the last
// "立即更新" failed) above its button when not empty. A forced sheet answers
// only Update; none when the sheet was closed another way.
QCoro::Task<std::optional<UpdateSheetAction>> showUpdatePromptSheet(UiHost &host, AppVersionConfig offer, bool forced,
                                                                    QString error = {});

// What the update sheet shows.
class UpdatePromptText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QStringList lines(const QString &changelog) const { return normalizeChangelogLines(changelog); }
};

} // namespace morvik
