/*
 * Lets sync tests run whole installations in one process, each with its own data, against an
 * in-memory cloud drive. A device wires its sandbox's stores into the sync services, then points
 * the static change slots of the repositories and the session tracker at its controller, so a
 * local edit reaches that controller. Those slots are shared by the process, so one device
 * receives the edits at a time. Tests set a credential, connect, edit, run a pass and then inspect
 * the drive or compare bytes with a golden file.
 */
#include "sync_test_support.h"

#include "features/reader/reading_session_tracker.h"

#include <QDir>
#include <QSignalSpy>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QTest>

namespace wren::testing {

// The QtTest macros return from this function only, so after a failure the caller's next
// statements still run unless it checks for the failure itself.
void compareGolden(const QString &name, const QByteArray &actual)
{
    const QString path = QStringLiteral(WRENLY_SYNC_GOLDEN_DIR "/") + name;
    QFile golden(path);
    QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray expected = golden.readAll();
    if (expected == actual) {
        // A match clears the output of an earlier failing run, so a .fail file left on disk
        // belongs to a mismatch.
        QFile::remove(path + QStringLiteral(".fail"));
        return;
    }
    QFile fail(path + QStringLiteral(".fail"));
    if (fail.open(QIODevice::WriteOnly)) {
        fail.write(actual);
    }
    const QList<QByteArray> want = expected.split('\n');
    const QList<QByteArray> got = actual.split('\n');
    for (qsizetype i = 0; i < std::max(want.size(), got.size()); ++i) {
        const QByteArray a = i < want.size() ? want[i] : QByteArray("<missing>");
        const QByteArray b = i < got.size() ? got[i] : QByteArray("<missing>");
        if (a != b) {
            // Both texts go into one arg call, which substitutes them in a single pass. Chained
            // calls would treat a %4 inside the golden text as a placeholder.
            QFAIL(qPrintable(QStringLiteral("%1 differs at line %2 (see %1.fail)\n  want: %3\n  got:  %4")
                                 .arg(name)
                                 .arg(i + 1)
                                 .arg(QString::fromUtf8(a), QString::fromUtf8(b))));
        }
    }
}

SyncSandbox::SyncSandbox()
{
    state = std::make_unique<SyncStateStore>(*preferences, folders().appSupport(), clock);
}

Book SyncSandbox::addBook(const QString &id, const QByteArray &fileBytes, BookFormat format)
{
    Book book;
    book.id = id;
    book.title = QStringLiteral("书 ") + id;
    book.author = QStringLiteral("作者");
    book.format = format;
    book.filePath = dataDirectory() + QStringLiteral("/books/") + id + QLatin1Char('.') + bookFormatName(format);
    book.addedAt = clock.now();
    // Null and empty differ here: the default argument is null and leaves the book without a file,
    // while QByteArray("") creates a file of zero bytes.
    if (!fileBytes.isNull()) {
        QDir().mkpath(dataDirectory() + QStringLiteral("/books"));
        QFile file(book.filePath);
        file.open(QIODevice::WriteOnly);
        file.write(fileBytes);
    }
    // Blocks until the list change has completed, so the book can be read back once this returns.
    // The entry is appended without a look for an existing one with the same id.
    QCoro::waitFor(storage->mutateRaw([book](RawBookList list) {
        list.push_back(book.toJson());
        return list;
    }));
    return book;
}

// Only builds the value; storing it is up to the test. Apart from the id, which also ends the
// text, the book, the range and the time, the fields are fixed, so repeated calls give equal
// content.
Highlight SyncSandbox::highlight(const QString &id, const QString &bookId, const QString &cfi, qint64 createdMs) const
{
    Highlight h;
    h.id = id;
    h.bookId = bookId;
    h.cfiRange = cfi;
    h.text = QStringLiteral("一段文字 ") + id;
    h.chapterTitle = QStringLiteral("第一章");
    h.percentage = 0.25;
    h.type = HighlightType::straight;
    h.color = HighlightColor::blue;
    h.createdAt = QDateTime::fromMSecsSinceEpoch(createdMs);
    return h;
}

QStringList SyncSandbox::bookIds() const
{
    QStringList ids;
    for (const morvik::OrderedJson &entry : storage->readRaw()) {
        ids.append(morvik::jsonText(entry, "id"));
    }
    return ids;
}

morvik::CloudCredential memoryCredential(const QString &workDir)
{
    return morvik::CloudCredential(QStringLiteral("webdav"),
                                   morvik::OrderedJson{{"serverUrl", "https://dav.example.com/dav"},
                                                       {"username", "reader"},
                                                       {"password", "pw"},
                                                       {"workDir", morvik::toStd(workDir)}});
}

namespace {

// An in-memory backend that tells the test when it was disposed and deleted.
class TrackedBackend final : public morvik::CloudBackend
{
public:
    // The track is shared with the device's list, so a test can still read both flags after the
    // backend itself is gone.
    TrackedBackend(std::unique_ptr<morvik::MemoryCloudBackend> inner, std::shared_ptr<SyncDevice::BackendTrack> track)
        : m_inner(std::move(inner))
        , m_track(std::move(track))
    {
    }
    ~TrackedBackend() override { m_track->destroyed = true; }

    QCoro::Task<> init(morvik::CloudCredential credential, QString workDir) override
    {
        return m_inner->init(std::move(credential), std::move(workDir));
    }
    QCoro::Task<QList<morvik::CloudFile>> listFiles(QString folder) override { return m_inner->listFiles(std::move(folder)); }
    QCoro::Task<QByteArray> downloadBytes(QString path) override { return m_inner->downloadBytes(std::move(path)); }
    QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString path) override
    {
        return m_inner->uploadBytes(std::move(bytes), std::move(path));
    }
    QCoro::Task<bool> testConnection() override { return m_inner->testConnection(); }
    void dispose() override
    {
        m_track->disposed = true;
        m_inner->dispose();
    }

private:
    std::unique_ptr<morvik::MemoryCloudBackend> m_inner;
    std::shared_ptr<SyncDevice::BackendTrack> m_track;
};

} // namespace

// The inputs hold raw pointers to members and lambdas that capture this, so the device must stay
// at one address while sync exists.
SyncDevice::SyncDevice(std::shared_ptr<morvik::MemoryCloudDrive> sharedDrive, SyncDeviceSetup setup)
    : stats(*box.database, box.clock)
    , activities(*box.database, box.clock)
    , drive(std::move(sharedDrive))
{
    ReaderSyncServices::Inputs inputs;
    inputs.dataDir = box.dataDirectory();
    inputs.stateFolder = box.folders().appSupport();
    inputs.preferences = box.preferences.get();
    inputs.credentials = &secrets;
    inputs.storage = box.storage.get();
    inputs.highlights = box.highlights.get();
    inputs.database = box.database.get();
    inputs.stats = &stats;
    inputs.activities = &activities;
    inputs.clock = &box.clock;
    inputs.credentialSource = [this]() -> QCoro::Task<std::optional<morvik::CloudCredential>> {
        // A copy: GCC 12 moves a member named in co_return.
        co_return std::optional<morvik::CloudCredential>(credential);
    };
    inputs.saveCredential = [this](morvik::CloudCredential saved) -> QCoro::Task<bool> {
        credential = saved;
        // Looks up sync when called, not when the lambda is made, as sync is still null at this
        // point. The held credential is replaced first, so credentialSource already returns the
        // new one while it is being applied.
        co_await sync->controller().applyCredential(saved);
        co_return true;
    };
    // A factory from the setup replaces the in-memory one entirely: onBackend is then not called
    // and backends stays empty.
    inputs.backendFactory = setup.backendFactory ? setup.backendFactory
                                                 : [this](const morvik::CloudCredential &) -> std::unique_ptr<morvik::CloudBackend> {
        auto backend = std::make_unique<morvik::MemoryCloudBackend>(drive);
        if (onBackend) {
            onBackend(*backend);
        }
        backends.push_back(std::make_shared<BackendTrack>());
        return std::make_unique<TrackedBackend>(std::move(backend), backends.back());
    };
    inputs.throttleInterval = setup.throttleInterval;
    sync = std::make_unique<ReaderSyncServices>(std::move(inputs));
    activate();
}

// Order matters: the credential is withdrawn and the event loop runs briefly while the controller
// still exists, and only then are the services destroyed. The static slots are emptied last
// because their handlers came from that controller. This also clears them for another living
// device, which must call activate() again to receive changes.
SyncDevice::~SyncDevice()
{
    QCoro::waitFor(sync->controller().applyCredential(std::nullopt));
    settle(50);
    sync.reset();
    BookRepository::onBookAdded = nullptr;
    BookRepository::onBookChanged = nullptr;
    BookRepository::onBookProgressSaved = nullptr;
    BookRepository::onBookDeleted = nullptr;
    HighlightRepository::onHighlightUpserted = nullptr;
    HighlightRepository::onHighlightRemoved = nullptr;
    ReadingSessionTracker::onSessionWritten = nullptr;
}

// Constructing a second device takes the slots from the first. To edit on the first again, call
// its activate() before the edit.
void SyncDevice::activate()
{
    ReaderSyncController::ChangeHandlers handlers = sync->controller().changeHandlers();
    sync->bookFiles().setOnBookChanged(handlers.bookChanged);
    BookRepository::onBookAdded = handlers.bookAdded;
    BookRepository::onBookChanged = handlers.bookChanged;
    BookRepository::onBookProgressSaved = handlers.bookProgressSaved;
    BookRepository::onBookDeleted = handlers.bookDeleted;
    HighlightRepository::onHighlightUpserted = handlers.highlightUpserted;
    HighlightRepository::onHighlightRemoved = handlers.highlightRemoved;
    ReadingSessionTracker::onSessionWritten = handlers.sessionWritten;
}

void SyncDevice::connect(int timeoutMs)
{
    // The spy must exist before the credential is applied, since a pass may finish inside waitFor.
    // The count check below catches that case; wait() alone would look only for a later signal and
    // time out.
    QSignalSpy firstPass(&sync->controller(), &ReaderSyncController::passFinished);
    QCoro::waitFor(sync->controller().applyCredential(credential));
    if (sync->controller().isActive()) {
        QVERIFY(firstPass.count() > 0 || firstPass.wait(timeoutMs));
    }
    settle(5);
}

void SyncDevice::syncNow()
{
    // Gives handlers queued by earlier edits a chance to run before the pass starts; the second
    // call does the same for work the pass leaves behind.
    settle(5);
    QCoro::waitFor(sync->controller().syncNow());
    settle(5);
}

// Runs a nested event loop for the full time, with no early exit when the work is done, so queued
// events and timers of other living devices are processed too.
void SyncDevice::settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace wren::testing
