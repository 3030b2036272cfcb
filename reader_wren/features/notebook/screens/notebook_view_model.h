#pragma once

#include "features/library/models/reading_spark.h"
#include "features/library/screens/library_services.h"
#include "ui/screen_services.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace wren {

class BookNotebookEditor;
class NotebookStore;

// Everything marked in every book: the timeline of reading sparks by day
// with its notes-only filter, the by-book cards with their totals, and the
// Markdown copy of all books. Notes are added, edited and removed on the
// spark's highlight; a write that fails says "保存失败：" and the screen
// reloads what is stored.
class NotebookViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    enum Status { Loading, Failed, Ready };
    Q_ENUM(Status)

private:
    Q_PROPERTY(wren::ScreenServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(wren::LibraryServices *library READ library WRITE setLibrary NOTIFY servicesChanged)
    Q_PROPERTY(int selectedTab READ selectedTab WRITE selectTab NOTIFY selectedTabChanged)
    Q_PROPERTY(bool onlyWithNotes READ onlyWithNotes WRITE setOnlyWithNotes NOTIFY contentChanged)
    Q_PROPERTY(Status status READ status NOTIFY contentChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY contentChanged)
    // Some loaded book has a highlight: tabs and the export show.
    Q_PROPERTY(bool hasHighlights READ hasHighlights NOTIFY contentChanged)
    // Day headings ({kind: "day", heading, count}) and sparks ({kind: "spark", row, …}).
    Q_PROPERTY(QVariantList timelineRows READ timelineRows NOTIFY contentChanged)
    Q_PROPERTY(QString allChip READ allChip NOTIFY contentChanged)
    Q_PROPERTY(QString notesChip READ notesChip NOTIFY contentChanged)
    Q_PROPERTY(QString timelineEmptyText READ timelineEmptyText NOTIFY contentChanged)
    // The three totals as {value, label}.
    Q_PROPERTY(QVariantList totals READ totals NOTIFY contentChanged)
    Q_PROPERTY(QVariantList bookCards READ bookCards NOTIFY contentChanged)

public:
    explicit NotebookViewModel(QObject *parent = nullptr);
    ~NotebookViewModel() override;

    ScreenServices *services() const { return m_services; }
    void setServices(ScreenServices *services);
    LibraryServices *library() const { return m_library; }
    void setLibrary(LibraryServices *library);
    // Writes go here instead of the library's repository (tests).
    void setStore(NotebookStore *store) { m_store = store; }

    int selectedTab() const { return m_selectedTab; }
    void selectTab(int tab);
    bool onlyWithNotes() const { return m_onlyWithNotes; }
    void setOnlyWithNotes(bool only);
    Status status() const { return m_status; }
    QString errorText() const { return m_errorText; }
    bool hasHighlights() const;
    QVariantList timelineRows() const { return m_rows; }
    QString allChip() const;
    QString notesChip() const;
    QString timelineEmptyText() const;
    QVariantList totals() const;
    QVariantList bookCards() const;
    const QList<Book> &books() const { return m_books; }

    Q_INVOKABLE void refresh();
    Q_INVOKABLE void openSpark(int row);
    Q_INVOKABLE void shareSpark(int row);
    Q_INVOKABLE void addNoteToSpark(int row);
    Q_INVOKABLE void editSparkNote(int row);
    Q_INVOKABLE void deleteSparkNote(int row);
    Q_INVOKABLE void openBookNotebook(const QString &bookId);
    Q_INVOKABLE void exportAll();

    // The steps behind the invokables, awaitable for tests.
    QCoro::Task<> load();
    QCoro::Task<> runOpenSpark(int row);
    QCoro::Task<> runAddNote(int row);
    QCoro::Task<> runEditNote(int row);
    QCoro::Task<> runDeleteNote(int row);
    QCoro::Task<> runOpenBookNotebook(QString bookId);
    QCoro::Task<> runExportAll();

Q_SIGNALS:
    void servicesChanged();
    void selectedTabChanged();
    void contentChanged();

private:
    std::optional<ReadingSpark> sparkAt(int row) const;
    QDate today() const;
    void rebuildRows();
    using EditorChange = std::function<QCoro::Task<>(BookNotebookEditor &)>;
    // Runs one change of the spark's book through an editor, then reloads.
    QCoro::Task<> changeBook(const Book &book, EditorChange change);

    QPointer<ScreenServices> m_services;
    QPointer<LibraryServices> m_library;
    NotebookStore *m_store = nullptr;
    int m_selectedTab = 0;
    bool m_onlyWithNotes = false;
    Status m_status = Loading;
    QString m_errorText;
    QList<Book> m_books;
    QList<ReadingSpark> m_visible;
    QVariantList m_rows;
    qsizetype m_allCount = 0;
    qsizetype m_noteCount = 0;
    quint64 m_loadGeneration = 0;
};

} // namespace wren
