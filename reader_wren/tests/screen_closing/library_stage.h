#pragma once

#include "held_seams.h"
#include "held_services.h"

#include "../notebook_ui/notebook_ui_fixture.h"

#include "features/library/incoming_file_service.h"

#include <QVariant>

#include <memory>

namespace wren::testing {

// The library's and the notebooks' screens over a sandboxed library holding one
// book ("b1", its file on disk, a highlight "h1" with the note "n1"), with
// every seam they await held: the database, the views, and through `gate` the
// book files, the file dialog, the folder scanner, the share sheet and the
// reader and notebook openers. `workers` holds the shared worker pool, for
// the screens that hand work to it directly.
struct LibraryStage : NotebookUiFixture
{
    LibraryStage();
    ~LibraryStage();

    // True once the screen's work has ended: views it opened late are closed.
    bool idle();

    Book book;
    // A valid EPUB outside the library, for imports.
    QString importable;
    IncomingFileService incoming{sandbox.folders()};
    HeldGate gate;
    HeldDatabase database{*sandbox.database};
    HeldViews views{ui};
    HeldBookFiles files{gate};
    HeldBookFilePicker picker{gate};
    HeldShare share{gate};
    std::unique_ptr<HeldScannerChannel> scanner;
    // Set by the scene: what shows that its screen waits for the worker pool.
    std::function<bool()> waitingForWorkers = [] { return true; };
    HeldWorkers workers{[this] { return waitingForWorkers(); }};
};

// One screen of `Screen` on the stage, attached to its services as its page attaches it.
template<typename Screen>
struct OnLibrary : LibraryStage
{
    OnLibrary()
    {
        screen->setProperty("services", QVariant::fromValue(screens.get()));
        screen->setProperty("library", QVariant::fromValue(library.get()));
    }

    void close() { screen.reset(); }

    std::unique_ptr<Screen> screen = std::make_unique<Screen>();
};

} // namespace wren::testing
