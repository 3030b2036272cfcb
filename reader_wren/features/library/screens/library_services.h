#pragma once

#include "book_file_gate.h"
#include "features/library/book_file_picker.h"
#include "features/library/library_context.h"
#include "features/library/models/book.h"

#include "ui/qml_singleton.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace wren {

class BookScannerChannel;
class IncomingFileService;
class ShareService;

// What opening a book asks of the reader. Not an aggregate: it is handed to coroutines.
struct ReaderRequest
{
    ReaderRequest() = default;
    ReaderRequest(Book book, std::optional<QString> initialLocator = std::nullopt, bool immediate = false)
        : book(std::move(book))
        , initialLocator(std::move(initialLocator))
        , immediate(immediate)
    {
    }

    Book book;
    // Where to start; none opens at the book's stored position.
    std::optional<QString> initialLocator;
    // Shown with no transition (the start-up resume).
    bool immediate = false;
};

// What the library's screens work with beside the screen services: the
// library's data, the gate of book files, the folder scanner, the file dialog,
// the incoming files, and the seams through which the reader and the book's
// notebook open. Filled by the composition root; tests fill it with their own.
class LibraryServices : public QObject, public morvik::QmlSingleton<LibraryServices>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Shows the reader for the request and resolves when it closes.
    using ReaderOpener = std::function<QCoro::Task<>(ReaderRequest)>;
    // Shows the book's notebook and resolves when it closes.
    using NotebookOpener = std::function<QCoro::Task<>(Book)>;

    explicit LibraryServices(LibraryContext context, QObject *parent = nullptr);
    ~LibraryServices() override;

    const LibraryContext &context() const { return *m_context; }

    BookFileGate &files() { return m_files ? *m_files : m_localFiles; }
    void setFiles(BookFileGate *files) { m_files = files; }

    BookScannerChannel *scanner() const { return m_scanner; }
    void setScanner(BookScannerChannel *scanner) { m_scanner = scanner; }

    BookFilePicker *filePicker() const { return m_filePicker; }
    void setFilePicker(BookFilePicker *picker) { m_filePicker = picker; }

    // Where an exported Markdown file goes; without one there is no export.
    ShareService *share() const { return m_share; }
    void setShare(ShareService *share) { m_share = share; }

    IncomingFileService *incoming() const { return m_incoming; }
    void setIncoming(IncomingFileService *incoming) { m_incoming = incoming; }

    // The reader of the book's format; until one is installed opening does nothing.
    QCoro::Task<> openReader(ReaderRequest request);
    void setReaderOpener(ReaderOpener opener) { m_readerOpener = std::move(opener); }

    QCoro::Task<> openNotebook(Book book);
    void setNotebookOpener(NotebookOpener opener) { m_notebookOpener = std::move(opener); }

    // The start-up resume runs once per process, however often the shelf is
    // made again (the shell makes a new one when the window crosses a width).
    bool takeStartupResume() { return !std::exchange(m_startupResumeTaken, true); }

    // One starter import at a time: two shelves starting together would each
    // find the library empty and add the starters twice.
    bool beginStarterImport() { return !std::exchange(m_starterImportRunning, true); }
    void endStarterImport() { m_starterImportRunning = false; }

Q_SIGNALS:
    // A sync pass stored books, progress, notes or reading sessions pulled
    // from the drive: the screens that show them read them again.
    void changedBySync();

private:
    std::unique_ptr<LibraryContext> m_context;
    BookFileGate m_localFiles;
    BookFileGate *m_files = nullptr;
    BookScannerChannel *m_scanner = nullptr;
    BookFilePicker *m_filePicker = nullptr;
    IncomingFileService *m_incoming = nullptr;
    ShareService *m_share = nullptr;
    ReaderOpener m_readerOpener;
    NotebookOpener m_notebookOpener;
    bool m_startupResumeTaken = false;
    bool m_starterImportRunning = false;
};

} // namespace wren
