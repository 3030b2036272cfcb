/*
 * Builds the callbacks through which the reader's menus open the quote share sheet and the query
 * sheet. Each copies its request into the inputs of the sheet and shows it on the shared host.
 * Sharing runs detached, while the query callback returns its task, so the caller can wait until
 * the sheet has closed.
 */
#include "reader_companions.h"

#include "features/quote/quote_share_sheet.h"
#include "reader_query_sheet.h"
#include "utils/detached_task.h"

namespace wren {

namespace {
// Takes the request and callbacks by value, so they live in the coroutine's own frame while the
// sheet is open. Host and settings are only pointed to and must outlive the task.
QCoro::Task<> openQuery(morvik::UiHost *host, SettingsController *settings, ReaderQueryRequest request,
                        std::function<QCoro::Task<>(AiThread)> save, std::function<void(QString)> search)
{
    ReaderQueryInputs inputs;
    inputs.text = request.passage;
    inputs.bookTitle = request.bookTitle;
    inputs.chapterTitle = request.chapterTitle;
    inputs.contextPrefix = request.contextPrefix;
    inputs.contextSuffix = request.contextSuffix;
    inputs.initialThread = request.thread;
    inputs.onThreadChanged = save;
    inputs.onSearchInBook = search;
    inputs.background = request.options.skin.background;
    inputs.foreground = request.options.skin.foreground;
    inputs.isDark = request.options.skin.isDark;
    co_await showReaderQuerySheet(*host, *settings, inputs);
}
} // namespace

ReaderCompanions makeReaderCompanions(morvik::UiHost &host, SettingsController &settings)
{
    ReaderCompanions companions;
    companions.shareQuote = [ui = &host](ReaderQuoteRequest request) {
        QuoteShareInputs inputs;
        inputs.quote = request.text;
        inputs.bookTitle = request.bookTitle;
        inputs.author = request.author;
        inputs.chapterTitle = request.chapterTitle;
        inputs.date = request.time;
        inputs.thoughts = request.thoughts;
        morvik::runDetached(showQuoteShareSheet(*ui, inputs), QStringLiteral("ReaderCompanions"));
    };
    // Not a coroutine itself: it passes its captures on as arguments, so the returned task does
    // not depend on this closure staying alive.
    companions.openQuery = [ui = &host, controller = &settings](ReaderQueryRequest request,
                                                                std::function<QCoro::Task<>(AiThread)> save,
                                                                std::function<void(QString)> search) {
        return openQuery(ui, controller, std::move(request), std::move(save), std::move(search));
    };
    return companions;
}

} // namespace wren
