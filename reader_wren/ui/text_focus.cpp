#include "text_focus.h"

namespace wren {

bool TextFocus::isEditingText(QQuickItem *item)
{
    for (QQuickItem *candidate = item; candidate; candidate = candidate->parentItem()) {
        if (candidate->inherits("QQuickTextInput") || candidate->inherits("QQuickTextEdit")) {
            return !candidate->property("readOnly").toBool();
        }
    }
    return false;
}

} // namespace wren
