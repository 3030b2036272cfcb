/*
 * Converts select items between their C++ form and QML maps, marks the selected one and opens the
 * choice sheet. C++ callers go through showSettingsSelectSheet(), which sends the items as maps;
 * QML passes such maps to SettingsSelect::entries(), which turns them back into items and lets
 * settingsSelectEntries() apply the comparison. The two conversions use the same keys, so an item
 * keeps its value, title and optional subtitle on the way.
 */
#include "settings_select.h"

#include "ui/host/ui_host.h"

namespace wren {

namespace {
// Keys shared by both conversions and the entries; QML uses the same names, so a change here must
// be made there too.
const QString kValue = QStringLiteral("value");
const QString kTitle = QStringLiteral("title");
const QString kSubtitle = QStringLiteral("subtitle");

// Booleans are not in the list, so true never equals the number 1.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// Numbers compare by value whatever their type (QML hands 30 as a double,
// C++ callers as an int); a number never equals a text, which QVariant's own
// comparison would convert.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // An invalid value equals nothing, not even another invalid one, so an unset selection marks
    // no entry.
    if (!a.isValid() || !b.isValid() || isNumber(a) != isNumber(b)) {
        return false;
    }
    if (isNumber(a)) {
        return a.toDouble() == b.toDouble();
    }
    return a == b;
}
} // namespace

QVariantList settingsSelectEntries(const QList<SettingsSelectItem> &items, const QVariant &selected)
{
    QVariantList entries;
    for (const SettingsSelectItem &item : items) {
        // QML gets an empty text for a missing subtitle; hasSubtitle keeps that apart from a
        // subtitle that is really empty.
        entries.append(QVariantMap{{kValue, item.value},
                                   {kTitle, item.title},
                                   {kSubtitle, item.subtitle.value_or(QString())},
                                   {QStringLiteral("hasSubtitle"), item.subtitle.has_value()},
                                   {QStringLiteral("selected"), sameValue(item.value, selected)}});
    }
    return entries;
}

// Items, selection and title are taken by value, so the coroutine owns them while it waits. The
// host is a reference and must outlive the task.
QCoro::Task<std::optional<QVariant>> showSettingsSelectSheet(morvik::UiHost &host, QList<SettingsSelectItem> items,
                                                             QVariant selected, QString title)
{
    morvik::UiView view;
    view.source = QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Ui/features/settings/ui/widgets/SettingsSelectSheet.qml"));
    view.properties = {{QStringLiteral("items"), SettingsSelect::itemsToVariant(items)},
                       {QStringLiteral("selected"), selected},
                       {kTitle, title}};
    co_return co_await host.present(std::move(view));
}

QVariantList SettingsSelect::entries(const QVariantList &items, const QVariant &selected) const
{
    return settingsSelectEntries(itemsFromVariant(items), selected);
}

QList<SettingsSelectItem> SettingsSelect::itemsFromVariant(const QVariantList &items)
{
    QList<SettingsSelectItem> list;
    for (const QVariant &entry : items) {
        const QVariantMap map = entry.toMap();
        SettingsSelectItem item{map.value(kValue), map.value(kTitle).toString(), std::nullopt};
        const QVariant subtitle = map.value(kSubtitle);
        // A missing key gives an invalid variant and a JavaScript null a null one; both mean no
        // subtitle. An empty text passes the test and is kept.
        if (subtitle.isValid() && !subtitle.isNull()) {
            item.subtitle = subtitle.toString();
        }
        list.append(item);
    }
    return list;
}

QVariantList SettingsSelect::itemsToVariant(const QList<SettingsSelectItem> &items)
{
    QVariantList list;
    for (const SettingsSelectItem &item : items) {
        QVariantMap map{{kValue, item.value}, {kTitle, item.title}};
        // The key is left out when there is no subtitle, which itemsFromVariant() reads back as
        // none.
        if (item.subtitle) {
            map.insert(kSubtitle, *item.subtitle);
        }
        list.append(map);
    }
    return list;
}

} // namespace wren
