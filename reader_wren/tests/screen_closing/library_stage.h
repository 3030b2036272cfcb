#pragma once

#include "held_seams.h"
#include "held_services.h"

#include "../notebook_ui/notebook_ui_fixture.h"

#include "features/library/incoming_file_service.h"

#include <QVariant>

#include <memory>

namespace wren::testing {

// The library's and the notebooks' screens over a sandboxed library holding one
// book ("b1", its file on disk, a highlight "h1" with the note "n1", read an
// hour today), with every seam they await held: the database, the views, the
// book files, the file dialog and the folder scanner (`dialogs`), the share
// sheet, the reader and notebook openers (`openers`), and the shared worker
// pool for the screens that hand work to it directly.
struct LibraryStage : NotebookUiFixture
{
    LibraryStage();
    ~LibraryStage();

    // True once the screen's work has ended: views it opened late are closed.
    bool idle();

    Book book;
    // A valid EPUB outside the library, for imports, in the folder the scanner finds.
    QString importable;
    IncomingFileService incoming{sandbox.folders()};
    HeldDatabase database{*sandbox.database};
    HeldViews views{ui};
    HeldGate fileGate;
    HeldGate dialogs;
    HeldGate openers;
    HeldGate shareGate;
    HeldBookFiles files{fileGate};
    HeldBookFilePicker picker{dialogs};
    HeldShare share{shareGate};
    std::unique_ptr<HeldScannerChannel> scanner;
    HeldSync syncRun{sync};
    // The preferences' writes have no fake to hold.
    wrenly::testing::FirstAwait firstAwait;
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
