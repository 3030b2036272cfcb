#pragma once

namespace wren {

class AppTheme;

// Keeps the kit's palette (its sheets, buttons and snack bar) in the colours
// of the app's theme, now and after every theme change.
void bindKitPalette(AppTheme &theme);

} // namespace wren
