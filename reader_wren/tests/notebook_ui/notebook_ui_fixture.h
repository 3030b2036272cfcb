#pragma once

#include "../library/library_fixtures.h"

#include "features/activities/user_activity_repository.h"
#include "features/library/screens/library_services.h"
#include "features/notebook/notebook_store.h"
#include "features/settings/services/settings_controller.h"
#include "features/settings/services/settings_repository.h"
#include "features/stats/reading_stats_repository.h"
#include "platform/memory_credential_store.h"
#include "ui/host/fake_ui_host.h"
#include "ui/screen_services.h"

#include <QTemporaryDir>

#include <memory>

namespace wren::testing {

// A store that writes through the library until told to fail.
class FailingNotebookStore final : public NotebookStore
{
public:
    explicit FailingNotebookStore(NotebookStore &inner)
        : m_inner(inner)
    {
    }

    bool failWrites = false;

    QCoro::Task<> saveHighlight(QString bookId, Highlight highlight) override;
    QCoro::Task<> removeHighlight(QString bookId, QString highlightId) override;
    QCoro::Task<std::optional<Book>> loadBook(QString bookId) override;
    QCoro::Task<> recordNote(Book book, Highlight highlight, QString content) override;

private:
    NotebookStore &m_inner;
};

// The notebook screens over a sandboxed library with its reading sessions,
// activity log and settings; a fake UI host; a reader seam that records what
// it opened and a notebook seam that records the books it was asked for.
struct NotebookUiFixture
{
    NotebookUiFixture();
    ~NotebookUiFixture();

    LibrarySandbox sandbox;
    ReadingStatsRepository stats{*sandbox.database, sandbox.clock};
    UserActivityRepository activities{*sandbox.database, sandbox.clock};
    QTemporaryDir settingsRoot;
    std::unique_ptr<morvik::Preferences> preferences;
    morvik::MemoryCredentialStore credentials;
    std::unique_ptr<SettingsRepository> settingsRepository;
    std::unique_ptr<SettingsController> settings;
    morvik::FakeUiHost ui;
    SyncIndicator sync;
    std::unique_ptr<ScreenServices> screens;
    std::unique_ptr<LibraryServices> library;
    BookRepository books{context()};
    RepositoryNotebookStore store{books, &activities};
    QList<ReaderRequest> opened;
    QList<QString> notebooksOpened;
    // The books those notebooks were opened with.
    QList<Book> notebookBooks;

    LibraryContext context();
    // A book with the given highlights, stored; its file exists when `withFile`.
    Book addBook(const QString &id, const QString &title, const QList<Highlight> &highlights, bool withFile = true);
    Book stored(const QString &id);
    // One reading session of `seconds` starting at 09:00 of `day`.
    void addSession(const QDate &day, qint64 seconds, const QString &bookId = QStringLiteral("b1"),
                    const QString &title = QStringLiteral("书"));
    QStringList messages() const;
};

Highlight makeHighlight(const QString &id, HighlightOrigin origin, const QDateTime &createdAt,
                        QList<HighlightNote> notes = {});
HighlightNote makeNote(const QString &id, const QString &content, const QDateTime &createdAt);

} // namespace wren::testing
