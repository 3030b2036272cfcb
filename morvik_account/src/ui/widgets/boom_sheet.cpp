/*
 * Keeps the closing and button-bar rules of the modal frame as plain functions, and opens a
 * message sheet from C++. BoomRules passes the same functions to QML, translating enums and
 * structs into numbers, lists and maps, so both sides follow one set of rules. showBoomSheet
 * applies none of these rules itself: it packs its options into view properties and waits for the
 * host's answer.
 */
#include "boom_sheet.h"

#include "ui/host/ui_host.h"

namespace morvik {

BoomClosingRules boomClosingRules(BoomClosable closable)
{
    // The values in braces follow the field order of BoomClosingRules: outside tap, Escape, close
    // button. Each mode from Dismissible to Forced takes away one more way to close.
    switch (closable) {
    case BoomClosable::Dismissible:
        return {true, true, true};
    case BoomClosable::Prompted:
        return {false, true, true};
    case BoomClosable::Gated:
        return {false, false, true};
    // Forced leaves the switch for the strictest result, which also covers a number from QML that
    // matches no mode.
    case BoomClosable::Forced:
        break;
    }
    return {false, false, false};
}

bool boomShowsCloseButton(BoomClosable closable, bool showClose, bool hasTitle)
{
    return showClose && hasTitle && boomClosingRules(closable).closeButtonAllowed;
}

// Indexes count positions in the full list, so the caller can find the action again; -1 means
// there is none. For Outline, Primary, Primary, Secondary the result is outlines [0], primary 1
// and secondaries [3], and index 2 appears nowhere.
BoomActionsLayout layoutBoomActions(const QList<BoomActionStyle> &styles)
{
    BoomActionsLayout layout;
    for (int i = 0; i < styles.size(); ++i) {
        switch (styles[i]) {
        case BoomActionStyle::Primary:
            if (layout.primary < 0) {
                layout.primary = i;
            }
            break;
        case BoomActionStyle::Outline:
            layout.outlines.append(i);
            break;
        case BoomActionStyle::Secondary:
            layout.secondaries.append(i);
            break;
        case BoomActionStyle::DangerOutline:
            if (layout.dangerOutline < 0) {
                layout.dangerOutline = i;
            }
            break;
        case BoomActionStyle::DangerFilled:
            if (layout.dangerFilled < 0) {
                layout.dangerFilled = i;
            }
            break;
        }
    }
    return layout;
}

bool boomUseCenteredDialog(bool desktopPlatform, double shortestSide)
{
    // The limit is inclusive: a shorter side of exactly 600 already gets the dialog.
    return desktopPlatform || shortestSide >= 600;
}

QVariantMap BoomRules::closingRules(Boom::Closable closable) const
{
    const BoomClosingRules rules = boomClosingRules(closable);
    return {{QStringLiteral("outsideTapCloses"), rules.outsideTapCloses},
            {QStringLiteral("escapeCloses"), rules.escapeCloses},
            {QStringLiteral("closeButtonAllowed"), rules.closeButtonAllowed}};
}

bool BoomRules::showsCloseButton(Boom::Closable closable, bool showClose, bool hasTitle) const
{
    return boomShowsCloseButton(closable, showClose, hasTitle);
}

QVariantMap BoomRules::layoutActions(const QVariantList &styles) const
{
    QList<BoomActionStyle> actionStyles;
    for (const QVariant &style : styles) {
        // The position in this list must stay equal to the position in the QML list, because the
        // resulting indexes point back into it. A number that matches no style therefore keeps its
        // place here, and layoutBoomActions simply gives it no slot.
        actionStyles.append(static_cast<BoomActionStyle>(style.toInt()));
    }
    const BoomActionsLayout layout = layoutBoomActions(actionStyles);
    // QML gets the indexes as a list of variants, so each int is wrapped on its own.
    const auto list = [](const QList<int> &indexes) {
        QVariantList values;
        for (int index : indexes) {
            values.append(index);
        }
        return values;
    };
    return {{QStringLiteral("dangerOutline"), layout.dangerOutline},
            {QStringLiteral("outlines"), list(layout.outlines)},
            {QStringLiteral("primary"), layout.primary},
            {QStringLiteral("dangerFilled"), layout.dangerFilled},
            {QStringLiteral("secondaries"), list(layout.secondaries)},
            {QStringLiteral("hasRow"), layout.hasRow()}};
}

QCoro::Task<std::optional<QVariant>> showBoomSheet(UiHost &host, BoomSheetOptions options)
{
    // The map keys, here and in the view's properties, are the names the QML sheet reads; renaming
    // one means changing both sides. Enums cross as ints.
    QVariantList actions;
    for (const BoomSheetAction &action : options.actions) {
        actions.append(QVariantMap{{QStringLiteral("label"), action.label},
                                   {QStringLiteral("style"), int(action.style)},
                                   {QStringLiteral("value"), action.value},
                                   {QStringLiteral("icon"), action.icon}});
    }
    UiView view;
    view.source = QUrl(QStringLiteral("qrc:/qt/qml/Morvik/Ui/src/ui/widgets/BoomMessageSheet.qml"));
    view.properties = {{QStringLiteral("title"), options.title},
                       {QStringLiteral("subtitle"), options.subtitle},
                       {QStringLiteral("message"), options.message},
                       {QStringLiteral("actionList"), actions},
                       {QStringLiteral("closable"), int(options.closable)},
                       {QStringLiteral("showClose"), options.showClose},
                       {QStringLiteral("maxHeightRatio"), options.maxHeightRatio}};
    co_return co_await host.present(std::move(view));
}

} // namespace morvik
