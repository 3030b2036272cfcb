/*
 * Asks the user through a sheet, then applies the answer through BookRepository and reports what
 * happened in a small outcome struct. Exceptions from the repository become the failure text, so a
 * caller can tell success, failure and a dismissed sheet (the untouched default outcome) apart.
 * The sheets are awaited outside the try blocks, so an exception from them reaches the caller
 * instead.
 */
#include "book_changes.h"

#include "screen_support.h"

#include "features/library/book_repository.h"
#include "features/library/widgets/edit_book_sheet.h"

#include "ui/widgets/boom_sheet.h"

namespace wren {

QCoro::Task<bool> confirmBookDeletion(morvik::UiHost &host, QString title)
{
    morvik::BoomSheetOptions options;
    options.title = QStringLiteral("删除书籍");
    options.message = QStringLiteral("确定要将《%1》从书架中移除吗？本地书籍文件也将一并删除。").arg(title);
    options.closable = morvik::BoomClosable::Prompted;
    options.actions = {{QStringLiteral("删除"), morvik::BoomActionStyle::DangerFilled, true, {}},
                       {QStringLiteral("取消"), morvik::BoomActionStyle::Secondary, false, {}}};
    const std::optional<QVariant> answer = co_await morvik::showBoomSheet(host, std::move(options));
    // A sheet that ends without a value counts as a refusal, the same as an explicit false.
    co_return answer && answer->toBool();
}

// The context and book are taken by value, so they live in the coroutine while the sheet is open;
// `host` is a reference and must outlive that wait.
QCoro::Task<BookDeletion> confirmAndDeleteBook(morvik::UiHost &host, LibraryContext context, Book book)
{
    BookDeletion outcome;
    const bool confirmed = co_await confirmBookDeletion(host, book.title);
    if (!confirmed) {
        co_return outcome;
    }
    // Built before the try because the success and the failure entry both use it.
    morvik::OrderedJson input = morvik::OrderedJson::object();
    input["title"] = book.title.toStdString();
    try {
        BookRepository repository(context);
        co_await repository.deleteBook(book);
        logBehavior(QStringLiteral("book_delete"), input);
        outcome.deleted = true;
    } catch (const std::exception &error) {
        logBehavior(QStringLiteral("book_delete"), input, morvik::LogError::from(error));
        outcome.failure = errorText(error);
    }
    co_return outcome;
}

QCoro::Task<BookEdit> editBookMetadata(morvik::UiHost &host, LibraryContext context, Book book)
{
    BookEdit outcome;
    const std::optional<BookMetadataDraft> draft = co_await showEditBookSheet(host, book.title, book.author);
    // An unchanged pair returns before the repository is touched, so it causes neither a write nor
    // a log entry.
    if (!draft || (draft->title == book.title && draft->author == book.author)) {
        co_return outcome;
    }
    try {
        BookRepository repository(context);
        outcome.updated = co_await repository.updateBookMetadata(book.id, draft->title, draft->author);
        if (!outcome.updated) {
            outcome.failure = QStringLiteral("书籍已不在书架中");
            co_return outcome;
        }
        morvik::OrderedJson input = morvik::OrderedJson::object();
        input["bookId"] = book.id.toStdString();
        input["title"] = draft->title.toStdString();
        logBehavior(QStringLiteral("book_edit"), std::move(input));
    } catch (const std::exception &error) {
        outcome.failure = errorText(error);
    }
    co_return outcome;
}

} // namespace wren
