#pragma once

#include "journey_app.h"

namespace wren::testing {

// A copy of the generated technical book (six chapters, tables, code, a
// footnote link in the first chapter), on the shelf under `title`.
Book journeyBook(JourneyApp &app, const QString &title);
// Matches the shelf's cell of a book (grid or list).
std::function<bool(QQuickItem *)> shelfCell(const QString &bookId);

} // namespace wren::testing
