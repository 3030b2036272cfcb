#pragma once

#include "features/library/screens/library_services.h"
#include "features/notebook/book_notebook_editor.h"
#include "ui/screen_services.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace wren {

// One book's notebook: its highlights and notes as cards, a search over
// passage, notes and chapter, notes added, edited and removed, highlights
// removed with "撤销", the reader opened at a passage, the quote card and the
// Markdown copy. Every change shows at once and is written at once; a write
// that fails puts the card back and says "保存失败：".
class BookNotebookViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(wren::ScreenServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(wren::LibraryServices *library READ library WRITE setLibrary NOTIFY servicesChanged)
    // The book as the opener had it, in its stored form.
    Q_PROPERTY(QVariant book WRITE setBookVariant READ bookVariant NOTIFY bookChanged)
    Q_PROPERTY(QString title READ title NOTIFY bookChanged)
    // "N 处划线 · M 条想法".
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY bookChanged)
    Q_PROPERTY(bool canExport READ canExport NOTIFY bookChanged)
    Q_PROPERTY(QVariantList cards READ cards NOTIFY cardsChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY cardsChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY cardsChanged)

public:
    explicit BookNotebookViewModel(QObject *parent = nullptr);
    ~BookNotebookViewModel() override;

    ScreenServices *services() const { return m_services; }
    void setServices(ScreenServices *services);
    LibraryServices *library() const { return m_library; }
    void setLibrary(LibraryServices *library);
    QVariant bookVariant() const;
    void setBookVariant(const QVariant &book);
    void setBook(Book book);
    // Writes go here instead of the library's repository (tests).
    void setStore(NotebookStore *store);

    const Book &book() const;
    QString title() const;
    QString subtitle() const;
    bool canExport() const;
    QVariantList cards() const;
    QString query() const { return m_query; }
    void setQuery(const QString &query);
    QString emptyText() const;

    Q_INVOKABLE void openCard(const QString &highlightId);
    Q_INVOKABLE void share(const QString &highlightId);
    Q_INVOKABLE void addNote(const QString &highlightId);
    Q_INVOKABLE void editNote(const QString &highlightId, const QString &noteId);
    Q_INVOKABLE void deleteNote(const QString &highlightId, const QString &noteId);
    Q_INVOKABLE void deleteHighlight(const QString &highlightId);
    Q_INVOKABLE void exportMarkdown();

    // The steps behind the invokables, awaitable for tests.
    QCoro::Task<> runOpen(QString highlightId);
    QCoro::Task<> runAddNote(QString highlightId);
    QCoro::Task<> runEditNote(QString highlightId, QString noteId);
    QCoro::Task<> runDeleteNote(QString highlightId, QString noteId);
    QCoro::Task<> runDeleteHighlight(QString highlightId);
    QCoro::Task<> runExport();

Q_SIGNALS:
    void servicesChanged();
    void bookChanged();
    void cardsChanged();

private:
    NotebookStore &store();
    std::optional<Highlight> findHighlight(const QString &highlightId) const;
    void rebuildEditor(Book book);
    void offerUndo(const RemovedHighlight &removed);

    QPointer<ScreenServices> m_services;
    QPointer<LibraryServices> m_library;
    std::unique_ptr<NotebookStore> m_ownStore;
    NotebookStore *m_store = nullptr;
    std::optional<Book> m_pending;
    std::unique_ptr<BookNotebookEditor> m_editor;
    QString m_query;
};

} // namespace wren
