#pragma once

namespace wren {

// The interface font: Noto Sans CJK in its Simplified Chinese form (the
// desktop's default CJK fallback may pick the Japanese glyph forms), then
// LXGW WenKai. Call once the application object exists, before QML loads.
void installAppFonts();

} // namespace wren
