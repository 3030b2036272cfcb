#pragma once

#include "held_services.h"

#include "../pdf_screen/pdf_rig.h"
#include "../reader/screen/reader_screen_fakes.h"

#include <memory>

namespace wren::testing {

using wrenly::testing::HeldGate;

// The PDF reader on fakes, every seam it awaits held: the book store, the
// fonts, options and document of its first start-up (`startup`), the opened
// document's pages and outline (`documentGate`), its settings writes and the
// views. The book's first page has a line of text and a highlight "h1" with
// the note "n1".
struct PdfStage
{
    PdfStage();

    // The reader's services with the holds in place.
    PdfReaderDeps deps();
    // Opens the book and lets the start-up end.
    void open();
    void close() { screen.reset(); }
    bool idle();

    PdfRig rig;
    HeldGate storeGate;
    HeldGate startup;
    HeldGate documentGate;
    HeldGate settings;
    HeldViews views{rig.ui};
    wrenly::testing::FirstAwait firstAwait;
    std::unique_ptr<PdfReaderViewModel> screen = std::make_unique<PdfReaderViewModel>();
};

// The same, opened, with the first page's text selected.
struct PdfOpened : PdfStage
{
    PdfOpened();
};

// The EPUB reader on fakes, its page loaded at a location with a selection;
// the book store, the page, its settings writes and the views held. The book
// has a highlight "h1" with the note "n1" and an AI conversation "ait-1".
struct EpubStage : ReaderScreenRig
{
    explicit EpubStage(bool opened = true);

    ReaderScreenDeps heldDeps();
    void close() { vm.reset(); }
    bool idle();

    HeldGate storeGate;
    HeldGate pageGate;
    HeldGate settings;
    HeldViews views{ui};
};

// Not yet opened: the rows open it.
struct EpubClosedStage : EpubStage
{
    EpubClosedStage()
        : EpubStage(false)
    {
    }
};

} // namespace wren::testing
