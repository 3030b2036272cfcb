#pragma once

#include "features/reader/screen/reader_screen_deps.h"

namespace morvik {
class UiHost;
}

namespace wren {

class SettingsController;

// The query sheet (on the app's AI service) and the quote share sheet lent to
// the reader's menus, shown on `host`. The host and settings outlive every
// reader screen.
ReaderCompanions makeReaderCompanions(morvik::UiHost &host, SettingsController &settings);

} // namespace wren
