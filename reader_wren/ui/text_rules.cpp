/*
 * Stateless helpers for QML: cutting and trimming are passed on to morvik, while the focus test
 * climbs from an item through its parent items.
 */
#include "text_rules.h"

#include "utils/text_cut.h"

namespace wren {

QString TextRules::cut(const QString &text, int maxUnits)
{
    return morvik::cutAtCodePoint(text, maxUnits);
}

QString TextRules::trim(const QString &text)
{
    return morvik::trimUnicode(text);
}

bool TextRules::isBlank(const QString &text)
{
    return trim(text).isEmpty();
}

bool TextRules::isEditingText(QQuickItem *item)
{
    for (QQuickItem *candidate = item; candidate; candidate = candidate->parentItem()) {
        if (candidate->inherits("QQuickTextInput") || candidate->inherits("QQuickTextEdit")) {
            // The nearest field decides: a read-only one gives false whatever encloses it.
            return !candidate->property("readOnly").toBool();
        }
    }
    return false;
}

} // namespace wren
