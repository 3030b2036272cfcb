/*
 * Turns the app-wide parts into the set of callbacks that one PDF reader screen works with.
 * depsFor wraps the engine, preferences, settings and database in small functions and passes the
 * ready-made callbacks through unchanged. A part that is null leaves its functions empty, so the
 * code that receives the set has to test them before calling. The shared instance is a plain
 * pointer set from outside.
 */
#include "pdf_reader_services.h"

#include "core/pdf_engine/pdf_engine.h"
#include "features/reader/pdf_cjk_font_manager.h"
#include "features/reader/pdf_margin_cropper.h"
#include "features/settings/services/settings_controller.h"
#include "platform/preferences.h"

#include <QClipboard>
#include <QGuiApplication>

namespace wren {

namespace {

PdfReaderServices *g_instance = nullptr;

// The options are taken by value, so the coroutine keeps its own copy until the write ends; the
// preferences are held by reference and must outlive it.
QCoro::Task<> saveOptions(morvik::Preferences &preferences, ReaderOptions options)
{
    co_await options.saveToPrefs(preferences);
}

// The book id is part of the key, so each book keeps its own crop setting.
QCoro::Task<> saveCrop(morvik::Preferences &preferences, QString bookId, bool crop)
{
    co_await preferences.setBool(QLatin1String(PdfReaderServices::kCropPrefPrefix) + bookId, crop);
}

} // namespace

PdfReaderServices::PdfReaderServices(Parts parts) : m_parts(std::move(parts))
{
}

PdfReaderServices *PdfReaderServices::instance()
{
    return g_instance;
}

void PdfReaderServices::setInstance(PdfReaderServices *services)
{
    // Only the pointer is kept: ownership stays with the caller, who must keep the object alive
    // while it is set.
    g_instance = services;
}

PdfReaderDeps PdfReaderServices::depsFor(morvik::UiHost &ui) const
{
    PdfReaderDeps deps;
    deps.store = m_parts.store ? m_parts.store() : nullptr;
    deps.clock = m_parts.clock ? m_parts.clock : &morvik::Clock::system();
    deps.ui = &ui;
    deps.prepareFonts = [] { return PdfCjkFontManager::instance().prepare(); };
    if (PdfEngine *engine = m_parts.engine) {
        // The lambdas here capture the part itself rather than this object, so the set does not
        // depend on this object's lifetime, but it does on the engine's.
        deps.openDocument = [engine](QString path) { return engine->open(path); };
    }
    deps.detectCrop = [](std::shared_ptr<PdfDocument> document, int page) {
        return PdfMarginCropper::detectForDocument(std::move(document), page);
    };
    if (morvik::Preferences *preferences = m_parts.preferences) {
        deps.loadOptions = [preferences]() { return ReaderOptions::loadFromPrefs(*preferences); };
        deps.saveOptions = [preferences](ReaderOptions options) { return saveOptions(*preferences, options); };
        deps.cropPreference = [preferences](QString bookId) {
            // A book with no stored value counts as not cropped.
            return preferences->getBool(QLatin1String(kCropPrefPrefix) + bookId).value_or(false);
        };
        deps.setCropPreference = [preferences](QString bookId, bool crop) {
            return saveCrop(*preferences, bookId, crop);
        };
    }
    if (SettingsController *settings = m_parts.settings) {
        deps.scrollReadingMode = [settings] { return settings->state().scrollReadingMode; };
        deps.setScrollReadingMode = [settings](bool scrolling) { return settings->setScrollReadingMode(scrolling); };
    }
    if (AppDatabase *database = m_parts.database) {
        // The clock comes from deps, where the system clock has already replaced a missing one.
        deps.makeSession = [database, clock = deps.clock](const Book &book, QString startCfi, double percentage) {
            return std::make_unique<ReadingSessionTracker>(*database, book.id, book.title, *clock,
                                                           std::optional<QString>(startCfi), percentage);
        };
    }
    deps.loadHighlights = m_parts.loadHighlights;
    deps.copyText = [](QString text) { QGuiApplication::clipboard()->setText(text); };
    deps.shareQuote = m_parts.shareQuote;
    deps.applyBrightness = m_parts.applyBrightness;
    deps.restoreBrightness = m_parts.restoreBrightness;
    deps.registerBlurFlush = m_parts.registerBlurFlush;
    deps.unregisterBlurFlush = m_parts.unregisterBlurFlush;
    deps.schedulePush = m_parts.schedulePush;
    return deps;
}

} // namespace wren
