#include "text_focus.h"

namespace wren {

namespace {

bool isTextField(const QMetaObject *type)
{
    for (; type; type = type->superClass()) {
        if (qstrcmp(type->className(), "QQuickTextInput") == 0 || qstrcmp(type->className(), "QQuickTextEdit") == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

// The focus may be inside the web page, in an item of QtWebEngine's own whose
// type information that library keeps to itself: UndefinedBehaviorSanitizer
// cannot tell it is an item and would stop the program at the first call on
// it. The calls on the item are made here only, where that check is off.
__attribute__((no_sanitize("vptr"))) bool TextFocus::isEditingText(QQuickItem *item)
{
    for (QQuickItem *candidate = item; candidate; candidate = candidate->parentItem()) {
        if (isTextField(candidate->metaObject())) {
            return !candidate->property("readOnly").toBool();
        }
    }
    return false;
}

} // namespace wren
