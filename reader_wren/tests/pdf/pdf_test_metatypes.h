#pragma once

// Data-driven PDF tests share these column types; declared once, as each test program is
// compiled in batches where a second declaration would clash.
#include "core/pdf_engine/pdf_rect.h"

#include <QMetaType>

#include <optional>
#include <vector>

Q_DECLARE_METATYPE(wren::PdfRect)
Q_DECLARE_METATYPE(std::vector<wren::PdfRect>)
Q_DECLARE_METATYPE(std::optional<int>)
