/*
 * Supplies the notebook's screens with their conversions to and from QML values, and with the ways
 * out to the reader, the quote card and the Markdown export. The conversions work on their
 * arguments alone. openBookAt and showMarkdownExport are coroutines that may wait long, so they
 * hold the services through QPointer and test them again before using them after a wait.
 */
#include "notebook_screen_support.h"

#include "features/library/screens/library_services.h"
#include "features/library/screens/screen_support.h"
#include "features/notebook/notebook_texts.h"
#include "features/reader/screen/reader_services.h"
#include "ui/host/ui_host.h"
#include "ui/screen_services.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPointer>

namespace wren::NotebookScreens {

QString pageUrl(const QString &fileName)
{
    return QStringLiteral("qrc:/qt/qml/Wrenly/Notebook/features/notebook/screens/") + fileName;
}

std::optional<Book> bookFromVariant(const QVariant &value)
{
    const QVariantMap map = value.toMap();
    // A value that holds no map converts to an empty one, so a missing book ends here.
    if (map.isEmpty()) {
        return std::nullopt;
    }
    try {
        // The map takes a detour through JSON text because Book::fromJson reads an OrderedJson. An
        // exception from parsing or from the book itself counts as no book.
        return Book::fromJson(morvik::OrderedJson::parse(QJsonDocument::fromVariant(map).toJson().toStdString()),
                              QDateTime::currentMSecsSinceEpoch());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QVariantMap highlightCard(const Highlight &highlight, const QDate &today)
{
    QVariantList notes;
    for (const HighlightNote &note : highlight.notes) {
        notes.append(QVariantMap{{QStringLiteral("id"), note.id},
                                 {QStringLiteral("content"), note.content},
                                 {QStringLiteral("date"),
                                  NotebookTexts::cardDate(note.updatedAt.value_or(note.createdAt), today)}});
    }
    QString date = NotebookTexts::cardDate(highlight.updatedAt.value_or(highlight.createdAt), today);
    // The mark depends on updatedAt being set, not on its differing from createdAt.
    if (highlight.updatedAt) {
        date += QStringLiteral(" (已编辑)");
    }
    const QString badge = NotebookTexts::anchorBadge(highlight);
    // The keys are the names under which QML finds the values, so renaming one means changing the
    // card's QML as well.
    return QVariantMap{{QStringLiteral("id"), highlight.id},
                       {QStringLiteral("passage"), NotebookTexts::passage(highlight)},
                       {QStringLiteral("color"), highlightDisplayColor(highlight.color)},
                       {QStringLiteral("chapterTitle"), highlight.chapterTitle},
                       {QStringLiteral("position"), NotebookTexts::positionLabel(highlight)},
                       {QStringLiteral("date"), date},
                       {QStringLiteral("badge"), badge},
                       {QStringLiteral("badgeBroken"), highlight.anchorStatus == QStringLiteral("broken")},
                       {QStringLiteral("chapterThought"), highlight.origin == HighlightOrigin::chapter},
                       {QStringLiteral("notes"), notes}};
}

// `book` and `locator` are taken by value so that the coroutine owns them across its waits. The
// result is true once the reader's task has finished, not when it starts.
QCoro::Task<bool> openBookAt(LibraryServices *library, ScreenServices *services, Book book,
                             std::optional<QString> locator)
{
    QPointer<LibraryServices> guard(library);
    QPointer<ScreenServices> screens(services);
    if (!guard) {
        co_return false;
    }
    bool ready = false;
    try {
        // A fetch that throws is treated like one that reports no file, so both lead to the same
        // message.
        ready = co_await guard->files().ensureLocalFile(book);
    } catch (const std::exception &) {
        ready = false;
    }
    // The library may have gone during the fetch. This is tested before `ready`, so in that case
    // the call ends silently instead of blaming the network.
    if (!guard) {
        co_return false;
    }
    if (!ready) {
        showSnackBar(screens, QStringLiteral("书籍文件还没同步到本机，请检查网络后重试"));
        co_return false;
    }
    // `book` and `locator` are moved from here on and must not be read again.
    ReaderRequest request(std::move(book), std::move(locator));
    co_await guard->openReader(std::move(request));
    co_return true;
}

void shareQuote(ScreenServices *services, const Book &book, const Highlight &highlight, const QDateTime &date)
{
    if (!services || !services->reader()) {
        return;
    }
    const ReaderScreenDeps deps = services->reader()->depsFor(services->ui());
    // The callback is optional; without it sharing does nothing.
    if (!deps.companions.shareQuote) {
        return;
    }
    ReaderQuoteRequest request;
    request.text = highlight.text;
    request.bookTitle = book.title;
    request.author = book.author;
    request.chapterTitle = highlight.chapterTitle;
    request.time = date;
    request.thoughts = highlight.noteContents();
    deps.companions.shareQuote(request);
}

QCoro::Task<> showMarkdownExport(ScreenServices *services, QString title, QString markdown)
{
    QPointer<ScreenServices> screens(services);
    if (!screens) {
        co_return;
    }
    // The dialog and the clipboard get the same string, so what is copied is what was handed to
    // the dialog.
    const QVariantMap properties{{QStringLiteral("title"), title}, {QStringLiteral("markdown"), markdown}};
    morvik::UiView view(QUrl(pageUrl(QStringLiteral("MarkdownExportDialog.qml"))), properties);
    const std::optional<QVariant> answer = co_await screens->ui().present(std::move(view));
    // Closing without an answer and answering false both leave the clipboard untouched and show no
    // message.
    if (!screens || !answer || !answer->toBool()) {
        co_return;
    }
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(markdown);
    }
    showSnackBar(screens, QStringLiteral("已复制 Markdown 笔记到剪贴板"));
}

} // namespace wren::NotebookScreens
