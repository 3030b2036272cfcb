#pragma once

namespace wren {

// Qt's own texts (the file dialogs' buttons and columns, the standard
// context menus) in Simplified Chinese, from the translations Debian ships
// with Qt; the interface stays as it is when they are not installed. Call
// once the application object exists.
void installQtTranslations();

} // namespace wren
