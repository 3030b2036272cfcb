#pragma once

#include "library_services.h"
#include "shelf_model.h"
#include "ui/screen_services.h"
#include "features/library/models/book.h"
#include "features/library/models/book_file_availability.h"
#include "features/library/widgets/book_action_sheet.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace wren {


// The bookshelf: every book as a grid of covers or a list, and the ways books
// come in (the file dialog, the folder scan, files handed to the app, the two
// starter books on a first start). Opening a book goes through the book file
// gate (the file must be on this machine) and then the reader seam. Writes
// nothing itself: every change goes through the repository and the importer.
class LibraryViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(wren::ScreenServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(wren::LibraryServices *library READ library WRITE setLibrary NOTIFY servicesChanged)
    // Pages open on the navigator around this item.
    Q_PROPERTY(QObject *near MEMBER m_near NOTIFY servicesChanged)
    // The book to reopen at start-up (its stored form), or null.
    Q_PROPERTY(QVariant initialBook READ initialBook WRITE setInitialBook NOTIFY initialBookChanged)
    // The shelf's rows, one per book.
    Q_PROPERTY(wren::ShelfModel *books READ shelfModel CONSTANT)
    Q_PROPERTY(int bookCount READ bookCount NOTIFY booksChanged)
    Q_PROPERTY(bool loaded READ isLoaded NOTIFY booksChanged)
    // The stored book list could not be read; it was kept aside, and the shelf says where.
    Q_PROPERTY(QString unreadableCopy READ unreadableCopy NOTIFY booksChanged)
    Q_PROPERTY(bool gridView READ isGridView NOTIFY gridViewChanged)
    Q_PROPERTY(bool startupCoverVisible READ isStartupCoverVisible NOTIFY startupCoverVisibleChanged)
    Q_PROPERTY(QStringList downloading READ downloading NOTIFY downloadingChanged)
    // A picked or handed-over book is being imported.
    Q_PROPERTY(bool importing READ isImporting NOTIFY importingChanged)
    // "2/3" while several picked files are imported; "" otherwise.
    Q_PROPERTY(QString importProgress READ importProgress NOTIFY importingChanged)
    // The pull-down's sync is running: its spinner stays until the sync ends.
    Q_PROPERTY(bool refreshing READ isRefreshing NOTIFY refreshingChanged)

public:
    // The starter books, in import order: the resource and the title used when the file names none.
    struct StarterBook
    {
        QString assetPath;
        QString title;
    };
    static const QList<StarterBook> &starterBooks();

    explicit LibraryViewModel(QObject *parent = nullptr);
    ~LibraryViewModel() override;

    ScreenServices *services() const { return m_services; }
    void setServices(ScreenServices *services);
    LibraryServices *library() const { return m_library; }
    void setLibrary(LibraryServices *library);
    QVariant initialBook() const;
    void setInitialBook(const QVariant &book);

    ShelfModel *shelfModel() { return &m_shelf; }
    int bookCount() const { return int(m_books.size()); }
    const QList<Book> &bookList() const { return m_books; }
    bool isLoaded() const { return m_loaded; }
    QString unreadableCopy() const { return m_unreadableCopy; }
    bool isGridView() const { return m_gridView; }
    bool isStartupCoverVisible() const { return m_startupCoverVisible; }
    QStringList downloading() const;
    bool isImporting() const { return m_importing; }
    QString importProgress() const { return m_importProgress; }
    bool isRefreshing() const { return m_refreshing; }
    std::optional<BookFileAvailability> availabilityOf(const QString &bookId) const;

    // After the first frame: reads the shelf, takes incoming files, then
    // reopens the start-up book or, on an empty library, imports the starters.
    Q_INVOKABLE void start();
    Q_INVOKABLE void reloadBooks();
    Q_INVOKABLE void openImportSheet();
    Q_INVOKABLE void openBook(const QString &bookId);
    Q_INVOKABLE void showActions(const QString &bookId);
    // The pull-down: a manual cloud sync when a cloud drive is configured.
    Q_INVOKABLE void syncOnPull();

    // The steps behind the invokables, awaitable for tests.
    QCoro::Task<> startUp();
    QCoro::Task<> reload();
    QCoro::Task<> initAppStartFlow();
    // True when it opened a book in the reader.
    QCoro::Task<bool> handleIncomingFiles();
    // One picked file is imported and opened on the shelf; several go through
    // the batch import with its progress and one message of the outcome.
    QCoro::Task<> pickAndImportBook();
    QCoro::Task<> importPickedBooks(QStringList paths);
    QCoro::Task<> openScanScreen();
    QCoro::Task<> openReader(Book book);
    QCoro::Task<> onBookLongPress(Book book);
    QCoro::Task<> runAction(Book book, BookAction action);
    QCoro::Task<> editBookMetadata(Book book);
    QCoro::Task<> deleteBook(Book book);
    QCoro::Task<> pullToSync();

    // Milliseconds from `now` to the next local midnight, by the calendar (a
    // day of a clock change is not 24 hours long).
    static qint64 msUntilNextMidnight(const QDateTime &now);

Q_SIGNALS:
    void servicesChanged();
    void initialBookChanged();
    void booksChanged();
    void gridViewChanged();
    void startupCoverVisibleChanged();
    void downloadingChanged();
    void importingChanged();
    void refreshingChanged();

private:
    std::optional<Book> findBook(const QString &bookId) const;
    void setStartupCoverVisible(bool visible);
    void setImporting(bool importing);
    void setImportProgress(int done, int total);
    void showMessage(const QString &text, std::chrono::milliseconds duration = std::chrono::seconds(4));
    void scheduleMidnightReload();
    QCoro::Task<> loadViewMode();
    QCoro::Task<> refreshFileAvailability(QList<Book> books);
    QCoro::Task<bool> ensureBookFileReady(Book book);
    QCoro::Task<> openStartupReader(Book book);
    QCoro::Task<> presentPage(QString file, QVariantMap properties);

    QPointer<ScreenServices> m_services;
    QPointer<LibraryServices> m_library;
    QPointer<QObject> m_near;
    std::optional<Book> m_initialBook;
    QList<Book> m_books;
    ShelfModel m_shelf;
    bool m_loaded = false;
    QString m_unreadableCopy;
    bool m_gridView = true;
    bool m_startupCoverVisible = false;
    bool m_started = false;
    bool m_handlingIncoming = false;
    bool m_importing = false;
    QString m_importProgress;
    bool m_refreshing = false;
    quint64 m_loadGeneration = 0;
    QTimer m_midnightTimer;
};

} // namespace wren
