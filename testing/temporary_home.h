#pragma once

#include <QTemporaryDir>

#include <memory>

namespace wrenly::testing {

// Points HOME and every XDG folder into a fresh temporary folder, so nothing a
// test forgets to redirect (a default log, a default store) reaches the
// user's files. Call before the application object exists; keep the result
// alive for the whole run.
std::unique_ptr<QTemporaryDir> useTemporaryHome();

} // namespace wrenly::testing
