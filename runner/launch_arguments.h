#pragma once

#include <QStringList>

namespace wren::runner {

// The arguments after the program name, decoded as UTF-8. An argument that is
// not valid UTF-8 becomes the empty text instead of a guess.
QStringList launchArguments(int argc, char **argv);

} // namespace wren::runner
