/*
 * Gives a QML page one book as bindable properties and invokable actions. The texts are computed
 * on reading from the book, its summary and the file facts, and share the changed() signal, so one
 * emit refreshes them together. Set the services, the library and the book before calling start(),
 * which needs the book's id and path. Several invokables only launch the coroutine of the matching
 * name, which C++ code can also await directly.
 */
#pragma once

#include "library_services.h"
#include "ui/screen_services.h"
#include "features/library/models/book.h"
#include "features/stats/reading_stats_models.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace wren {


// The page of one book: cover, progress, reading statistics, notes and file
// facts, and from there reading, the notebook, the Markdown export, editing
// and deleting. Closes with true after the book was deleted.
class BookDetailViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(wren::ScreenServices *services MEMBER m_services NOTIFY servicesChanged)
    Q_PROPERTY(wren::LibraryServices *library MEMBER m_library NOTIFY servicesChanged)
    // The book as handed in (its stored form); the shown book follows reloads and edits.
    Q_PROPERTY(QVariant book READ bookVariant WRITE setBookVariant NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString authorText READ authorText NOTIFY changed)
    Q_PROPERTY(QString formatName READ formatName NOTIFY changed)
    Q_PROPERTY(QString progressStatus READ progressStatus NOTIFY changed)
    Q_PROPERTY(double progressValue READ progressValue NOTIFY changed)
    Q_PROPERTY(bool started READ hasStarted NOTIFY changed)
    Q_PROPERTY(bool hasStats READ hasStats NOTIFY changed)
    Q_PROPERTY(QString totalTimeText READ totalTimeText NOTIFY changed)
    Q_PROPERTY(QString sessionsText READ sessionsText NOTIFY changed)
    Q_PROPERTY(QString firstReadText READ firstReadText NOTIFY changed)
    Q_PROPERTY(QString notesValue READ notesValue NOTIFY changed)
    // Empty when the book has no bookmarks (the row is hidden).
    Q_PROPERTY(QString bookmarksText READ bookmarksText NOTIFY changed)
    Q_PROPERTY(bool exportable READ isExportable NOTIFY changed)
    Q_PROPERTY(bool checking MEMBER m_checking NOTIFY changed)
    Q_PROPERTY(QString formatAndSize READ formatAndSize NOTIFY changed)
    Q_PROPERTY(QString addedText READ addedText NOTIFY changed)
    Q_PROPERTY(QString lastReadText READ lastReadText NOTIFY changed)
    Q_PROPERTY(QString storageText READ storageText NOTIFY changed)
    Q_PROPERTY(QString filePath READ filePath NOTIFY changed)

public:
    explicit BookDetailViewModel(QObject *parent = nullptr);

    QVariant bookVariant() const;
    void setBookVariant(const QVariant &book);
    const Book &book() const { return m_book; }
    void setBook(Book book);

    QString title() const { return m_book.title; }
    QString authorText() const;
    QString formatName() const;
    QString progressStatus() const;
    double progressValue() const;
    // Uses the raw value, so any progress above zero counts, even 0.001.
    bool hasStarted() const { return m_book.lastPercentage > 0; }
    // False both while no summary is loaded and when the summary has no sessions.
    bool hasStats() const { return m_summary && m_summary->sessionCount != 0; }
    QString totalTimeText() const;
    QString sessionsText() const;
    QString firstReadText() const;
    QString notesValue() const;
    QString bookmarksText() const;
    // Depends on the library as well but is announced through changed(), so a library set later
    // shows its effect at the next changed().
    bool isExportable() const;
    QString formatAndSize() const;
    QString addedText() const;
    QString lastReadText() const;
    QString storageText() const;
    QString filePath() const { return m_book.filePath; }
    bool isChecking() const { return m_checking; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void openReader();
    Q_INVOKABLE void openNotebook();
    Q_INVOKABLE void exportNotes();
    Q_INVOKABLE void editMetadata();
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void copyPath();

    // Each of these guards itself with a QPointer, so the object may be destroyed while one is
    // waiting; it then returns without touching members.
    QCoro::Task<> loadExtras();
    QCoro::Task<> reloadBookAndExtras();
    QCoro::Task<> openReaderTask();
    QCoro::Task<> editMetadataTask();
    QCoro::Task<> confirmDeleteTask();

Q_SIGNALS:
    // Emitted by the generated property code when QML assigns a different services or library
    // object.
    void servicesChanged();
    void changed();
    // The page closes; `deleted` after the book was removed.
    void closeRequested(bool deleted);

private:
    void showMessage(const QString &text);

    // Neither object is owned. The pointers turn null when their targets are destroyed, so they
    // are tested before use.
    QPointer<ScreenServices> m_services;
    QPointer<LibraryServices> m_library;
    // Assigned only in setBook, which also emits changed().
    Book m_book;
    // Empty until loadExtras finishes, and also when there are no statistics or reading them
    // failed.
    std::optional<BookReadingSummary> m_summary;
    // Starts true so that the page reports a check in progress before the first file lookup is
    // done.
    bool m_checking = true;
    // Set together with m_fileSize from one lookup, so a size is present exactly when this is
    // true.
    bool m_localFile = false;
    std::optional<qint64> m_fileSize;
};

} // namespace wren
