#pragma once

#include "pdf_reader_view_model.h"

#include <functional>
#include <memory>

namespace morvik {
class Preferences;
class UiHost;
}

namespace wren {

class AppDatabase;
class PdfEngine;
class SettingsController;

// What the app lends its PDF reader: the book store, the engine, the reader's
// preferences and settings, the database the reading sessions go to and the
// window's frame. Each screen gets its own set of dependencies from it.
class PdfReaderServices
{
public:
    struct Parts
    {
        std::function<std::shared_ptr<ReaderBookStore>()> store;
        PdfEngine *engine = nullptr;
        morvik::Preferences *preferences = nullptr;
        SettingsController *settings = nullptr;
        AppDatabase *database = nullptr;
        morvik::Clock *clock = nullptr;
        std::function<QCoro::Task<QList<Highlight>>(QString bookId)> loadHighlights;
        std::function<void(const void *, std::function<void()>)> registerBlurFlush;
        std::function<void(const void *)> unregisterBlurFlush;
        std::function<void(bool dark)> applyBrightness;
        std::function<void()> restoreBrightness;
        std::function<void(ReaderQuoteRequest)> shareQuote;
        std::function<void()> schedulePush;
    };

    static constexpr auto kCropPrefPrefix = "reader_wren.pdf_crop.";

    explicit PdfReaderServices(Parts parts);

    PdfReaderDeps depsFor(morvik::UiHost &ui) const;
    void setShareQuote(std::function<void(ReaderQuoteRequest)> share) { m_parts.shareQuote = std::move(share); }

    // The one the app made; null in tests that give their screens deps directly.
    static PdfReaderServices *instance();
    static void setInstance(PdfReaderServices *services);

private:
    Parts m_parts;
};

} // namespace wren
