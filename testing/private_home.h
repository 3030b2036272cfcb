#pragma once

#include <QString>

namespace wrenly::testing {

// Points HOME and the XDG folders into `root` (the runtime folder private to
// the user), so nothing a test or a fuzz run forgets to redirect, such as a
// default log or a default store, reaches the user's files.
void usePrivateHome(const QString &root);

} // namespace wrenly::testing
