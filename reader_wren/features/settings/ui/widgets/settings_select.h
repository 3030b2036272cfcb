#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace morvik {
class UiHost;
}

namespace wren {

// One choice of the select sheet.
struct SettingsSelectItem
{
    QVariant value;
    QString title;
    // None: no second line. An empty text still gets its (blank) line.
    std::optional<QString> subtitle;
};

// The entries of the select sheet as QML shows them: {value, title, subtitle,
// hasSubtitle, selected}. An entry is selected when its value equals
// `selected`; when no value does, none is (a custom value outside the list).
QVariantList settingsSelectEntries(const QList<SettingsSelectItem> &items, const QVariant &selected);

// Opens the choice sheet titled `title` (SettingsSelectSheet.qml); resolves
// with the chosen item's value, or empty when it is dismissed.
QCoro::Task<std::optional<QVariant>> showSettingsSelectSheet(morvik::UiHost &host, QList<SettingsSelectItem> items,
                                                             QVariant selected, QString title);

// The marking rule for QML, whose rows pass items as [{value, title, subtitle}].
class SettingsSelect : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QVariantList entries(const QVariantList &items, const QVariant &selected) const;

    static QList<SettingsSelectItem> itemsFromVariant(const QVariantList &items);
    static QVariantList itemsToVariant(const QList<SettingsSelectItem> &items);
};

} // namespace wren
