#include "test_registry.h"

#include "sync_test_support.h"

#include "features/reader/reading_session_tracker.h"

#include "baidu_fake.h"
#include "cloud/baidu/baidu_oauth_token_manager.h"
#include "cloud/baidu/baidu_pan_backend.h"
#include "cloud/transport/cloud_http_error.h"
#include "cloud_peers.h"

#include <QUuid>

#include <random>

using namespace wren;
using namespace wren::testing;
using morvik::OrderedJson;

namespace {

// FNV-1a: a hash that is the same in every run (qHash is seeded per process).
quint64 stableHash(const QByteArray &bytes, quint64 seed)
{
    quint64 hash = 14695981039346656037ULL ^ seed;
    for (const char c : bytes) {
        hash = (hash ^ quint8(c)) * 1099511628211ULL;
    }
    return hash;
}

// What the drive does wrong while faults are on: refusals for rate limiting,
// time-outs before a request and answers lost after the server did the work.
// Whether a call fails depends only on the seed, the device, the operation,
// the path and how many such calls the device made before, never on how the
// two devices' calls happen to interleave.
struct Faults
{
    quint32 seed = 0;
    bool on = false;
    QHash<QByteArray, quint32> counts;
    int calls = 0;
    int injected = 0;

    // Nullopt for a call that goes through; otherwise whether the call is
    // made before the failure is reported (a lost answer).
    std::optional<std::pair<bool, morvik::CloudHttpError>> next(int device, const char *op, const QString &path)
    {
        // The book file backup runs beside the passes and is left alone.
        if (path.startsWith(QLatin1String("files"))) {
            return std::nullopt;
        }
        const QByteArray key = QByteArray::number(device) + '|' + op + '|' + path.toUtf8();
        const quint32 n = counts[key]++;
        ++calls;
        if (!on) {
            return std::nullopt;
        }
        const int roll = int(stableHash(key + '#' + QByteArray::number(n), seed) % 100);
        using Kind = morvik::HttpFailure::Kind;
        const auto refusal = [](int status, const char *text) {
            return morvik::CloudHttpError(Kind::BadResponse, morvik::HttpResponse{status, text, {}},
                                          QStringLiteral("云盘拒绝: HTTP %1").arg(status));
        };
        std::optional<std::pair<bool, morvik::CloudHttpError>> fault;
        if (roll < 6) {
            fault.emplace(false, refusal(429, "Too Many Requests"));
        } else if (roll < 10) {
            fault.emplace(false, refusal(503, "Service Unavailable"));
        } else if (roll < 13) {
            fault.emplace(false, morvik::CloudHttpError(Kind::ReceiveTimeout, std::nullopt, QStringLiteral("云盘超时")));
        } else if (roll < 16) {
            fault.emplace(true, morvik::CloudHttpError(Kind::ReceiveTimeout, std::nullopt, QStringLiteral("云盘超时")));
        }
        injected += fault ? 1 : 0;
        return fault;
    }
};

// A real backend with the faults of one device put in front of it.
class FaultyBackend final : public morvik::CloudBackend
{
public:
    FaultyBackend(std::unique_ptr<morvik::CloudBackend> inner, Faults &faults, int device)
        : m_inner(std::move(inner))
        , m_faults(faults)
        , m_device(device)
    {
    }

    QCoro::Task<> init(morvik::CloudCredential credential, QString workDir) override
    {
        return m_inner->init(std::move(credential), std::move(workDir));
    }
    QCoro::Task<QList<morvik::CloudFile>> listFiles(QString folder) override
    {
        const auto fault = m_faults.next(m_device, "list", folder);
        if (fault && !fault->first) {
            throw fault->second;
        }
        QList<morvik::CloudFile> files = co_await m_inner->listFiles(std::move(folder));
        if (fault) {
            throw fault->second;
        }
        co_return files;
    }
    QCoro::Task<QByteArray> downloadBytes(QString path) override
    {
        const auto fault = m_faults.next(m_device, "get", path);
        if (fault && !fault->first) {
            throw fault->second;
        }
        QByteArray bytes = co_await m_inner->downloadBytes(std::move(path));
        if (fault) {
            throw fault->second;
        }
        co_return bytes;
    }
    QCoro::Task<std::optional<QString>> uploadBytes(QByteArray bytes, QString path) override
    {
        const auto fault = m_faults.next(m_device, "put", path);
        if (fault && !fault->first) {
            throw fault->second;
        }
        std::optional<QString> etag = co_await m_inner->uploadBytes(std::move(bytes), std::move(path));
        if (fault) {
            throw fault->second;
        }
        co_return etag;
    }
    QCoro::Task<bool> testConnection() override { return m_inner->testConnection(); }
    void dispose() override { m_inner->dispose(); }

private:
    std::unique_ptr<morvik::CloudBackend> m_inner;
    Faults &m_faults;
    int m_device;
};

// One change the simulation made, and whether the other device had a change
// of the same record waiting for upload when it was made.
struct Change
{
    int device = 0;
    quint64 seq = 0;
    bool deleted = false;
    QString value;
    bool otherPending = false;
};

QString bookValue(const Book &book)
{
    QStringList marks;
    for (const Bookmark &mark : book.bookmarks) {
        marks.append(mark.id);
    }
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(book.title, book.lastCfi.value_or(QString()))
        .arg(book.lastPercentage)
        .arg(book.lastReadAt ? book.lastReadAt->toMSecsSinceEpoch() : 0)
        .arg(marks.join(QLatin1Char(',')));
}

// In id order: the database hands notes back in their creation order, which
// two skewed clocks make differ from the order they were added in.
QStringList noteIds(const Highlight &h)
{
    QStringList ids;
    for (const HighlightNote &note : h.notes) {
        ids.append(note.id + QLatin1Char('=') + note.content);
    }
    ids.sort();
    return ids;
}

QString highlightValue(const Highlight &h)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6")
        .arg(h.bookId, h.cfiRange, h.text, highlightColorName(h.color), highlightTypeName(h.type),
             noteIds(h).join(QLatin1Char(',')));
}

// The records on which two devices disagree, one line each.
template<typename V>
QStringList differences(const QMap<QString, V> &a, const QMap<QString, V> &b)
{
    QStringList lines;
    QStringList ids = a.keys() + b.keys();
    ids.removeDuplicates();
    ids.sort();
    for (const QString &id : ids) {
        if (a.contains(id) != b.contains(id) || a.value(id) != b.value(id)) {
            lines.append(QStringLiteral("%1: %2 / %3")
                             .arg(id, a.contains(id) ? QVariant(a.value(id)).toString() : QStringLiteral("<absent>"),
                                  b.contains(id) ? QVariant(b.value(id)).toString() : QStringLiteral("<absent>")));
        }
    }
    return lines;
}

quint32 environmentNumber(const char *name, quint32 fallback)
{
    bool ok = false;
    const quint32 value = qEnvironmentVariable(name).toUInt(&ok);
    return ok ? value : fallback;
}

// What one installation holds at the end.
struct Holdings
{
    QMap<QString, QString> books;
    QMap<QString, QString> highlights;
    QMap<QString, qint64> sessions;
};

} // namespace

// Two installations, each with its own data folder, clock and sync, edit,
// delete, read and sync against one real drive while the drive misbehaves:
// their clocks disagree (by seconds or by a few milliseconds), automatic and
// manual passes overlap on one device and across both, local edits land while
// a pass applies pulled records, and both highlight the same passages. Once
// the drive behaves again and the passes settle, both must hold the same
// records, with no protected edit lost and no protected deletion undone, and
// a third, fresh installation must hold them too after two passes.
//
// WRENLY_SIM_SEED and WRENLY_SIM_ROUNDS choose the run; the seed alone fixes
// the faults, so a printed seed replays them.
class TwoDeviceSyncTest : public QObject
{
    Q_OBJECT

    static constexpr quint32 kDefaultSeed = 20250308;
    static constexpr int kDefaultRounds = 220;
    static constexpr qint64 kStartMs = 1'741'439'265'120;

    struct Sim
    {
        quint32 seed = kDefaultSeed;
        int rounds = kDefaultRounds;
        qint64 skewMs = 0;
        std::mt19937 random;
        Faults faults;
        std::unique_ptr<SyncDevice> devices[2];
        QHash<QString, std::vector<Change>> changes;
        // Highlight ids by the passage they mark ("bookId|cfi").
        QHash<QString, QStringList> passages;
        QHash<QString, qint64> sessionSeconds;
        quint64 seq = 0;
        int counters[2] = {0, 0};
        // The book each device changed last.
        QString lastBookOf[2];
        int passes = 0;
        int kills = 0;
        int concurrent = 0;
        int overlapping = 0;

        int pick(int n) { return int(random() % quint32(n)); }
        SyncDevice &device(int d) { return *devices[d]; }
        QString fresh(int d, const char *kind) { return QStringLiteral("%1-%2-%3").arg(QLatin1String(kind)).arg(d).arg(++counters[d]); }

        // Time moves for both devices alike; each keeps its own skew. Mostly a
        // few milliseconds, far less than the skew, as when one continues on
        // the other machine at once; now and then past the automatic passes'
        // debounce or their 30 s gap, so that automatic passes start between
        // the simulation's own steps and run beside them.
        void tick()
        {
            const int roll = pick(100);
            const qint64 ms = roll < 90 ? 1 + pick(20) : roll < 98 ? 1600 + pick(400) : 30'500 + pick(2000);
            for (auto &d : devices) {
                d->box.clock.advance(std::chrono::milliseconds(ms));
            }
        }

        bool pendingOn(int d, SyncTable table, const QString &id, bool localExists)
        {
            const SyncStateEntry *entry = device(d).state().readTable(table).find(id);
            return entry ? entry->isPending() : localExists;
        }

        void record(int d, const QString &key, SyncTable table, const QString &id, bool deleted, const QString &value)
        {
            const int other = 1 - d;
            bool otherHas = false;
            if (table == SyncTable::books) {
                for (const OrderedJson &entry : device(other).box.storage->readRaw()) {
                    otherHas = otherHas || morvik::jsonText(entry, "id") == id;
                }
            } else {
                otherHas = QCoro::waitFor(device(other).box.highlights->loadById(id)).has_value();
            }
            changes[key].push_back(Change{d, ++seq, deleted, value, pendingOn(other, table, id, otherHas)});
        }

        // The books of device `d` as its book list holds them (loading them
        // through the repository would start cover repairs of the file-less
        // books), each with its highlights as the database holds them.
        QList<Book> books(int d) { return booksOf(device(d)); }

        static QList<Book> booksOf(SyncDevice &device)
        {
            QList<Book> list;
            for (const OrderedJson &entry : device.box.storage->readRaw()) {
                list.append(Book::fromJson(entry, device.box.clock.nowMs()));
            }
            QHash<QString, QList<Highlight>> byBook;
            for (auto &[bookId, highlights] : QCoro::waitFor(device.box.highlights->loadAllGroupedByBook())) {
                byBook.insert(bookId, highlights);
            }
            for (Book &book : list) {
                book.highlights = byBook.value(book.id);
            }
            return list;
        }
    };

    // One random change on device `d`; half the time of a book the other
    // device changed last, so that both work on the same records, often on
    // one that a pass is pulling at that moment.
    void change(Sim &sim, int d)
    {
        SyncDevice &device = sim.device(d);
        device.activate();
        sim.tick();
        BookRepository repository = device.repository();
        QList<Book> books = sim.books(d);
        if (!books.isEmpty() && !sim.lastBookOf[1 - d].isEmpty() && sim.pick(2) == 0) {
            const auto touched = std::find_if(books.cbegin(), books.cend(),
                                              [&](const Book &book) { return book.id == sim.lastBookOf[1 - d]; });
            if (touched != books.cend()) {
                books = {*touched};
            }
        }
        const int op = sim.pick(books.isEmpty() ? 1 : 10);
        if (op == 0) {
            Book book;
            book.id = sim.fresh(d, "b");
            book.title = QStringLiteral("书 ") + book.id;
            book.author = QStringLiteral("作者");
            book.filePath = device.box.dataDirectory() + QStringLiteral("/books/") + book.id + QStringLiteral(".epub");
            book.addedAt = device.box.clock.now();
            QCoro::waitFor(repository.appendBooks({book}));
            BookRepository::onBookAdded(book);
            sim.record(d, QStringLiteral("b:") + book.id, SyncTable::books, book.id, false, bookValue(book));
            return;
        }
        const Book book = books[sim.pick(int(books.size()))];
        sim.lastBookOf[d] = book.id;
        const QString key = QStringLiteral("b:") + book.id;
        std::optional<Book> changed;
        switch (op) {
        case 1:
            changed = QCoro::waitFor(repository.updateBookMetadata(book.id, QStringLiteral("改名 %1").arg(sim.seq), book.author));
            break;
        case 2:
        case 3:
            changed = QCoro::waitFor(repository.updateBookProgress(book.id, QStringLiteral("epubcfi(/6/%1)").arg(sim.seq),
                                                                   double(sim.pick(100)) / 100.0));
            break;
        case 4: {
            Bookmark mark{sim.fresh(d, "bm"), QStringLiteral("cfi-bm-%1").arg(sim.seq), QStringLiteral("章"), 0.5,
                          device.box.clock.now()};
            changed = QCoro::waitFor(repository.addBookmark(book.id, mark));
            break;
        }
        case 5:
            if (sim.pick(4) == 0) {
                QCoro::waitFor(repository.deleteBook(book));
                sim.record(d, key, SyncTable::books, book.id, true, {});
                for (const Highlight &h : book.highlights) {
                    sim.record(d, QStringLiteral("h:") + h.id, SyncTable::highlights, h.id, true, {});
                }
                return;
            }
            [[fallthrough]];
        case 6:
        case 7: {
            // Passages come from a small set per book, so that both devices
            // mark the same one before either has seen the other's.
            Highlight h;
            h.id = sim.fresh(d, "h");
            h.bookId = book.id;
            h.cfiRange = QStringLiteral("cfi-%1-%2").arg(book.id).arg(sim.pick(6));
            for (const Highlight &existing : book.highlights) {
                if (existing.cfiRange == h.cfiRange) {
                    return;
                }
            }
            h.text = QStringLiteral("划线 ") + h.id;
            h.createdAt = device.box.clock.now();
            QCoro::waitFor(repository.addHighlight(book.id, h));
            sim.passages[h.bookId + QLatin1Char('|') + h.cfiRange].append(h.id);
            sim.record(d, QStringLiteral("h:") + h.id, SyncTable::highlights, h.id, false, highlightValue(h));
            return;
        }
        default: {
            if (book.highlights.isEmpty()) {
                return;
            }
            Highlight h = book.highlights[sim.pick(int(book.highlights.size()))];
            const QString hKey = QStringLiteral("h:") + h.id;
            if (op == 8 && sim.pick(3) == 0) {
                QCoro::waitFor(repository.removeHighlight(book.id, h.id));
                sim.record(d, hKey, SyncTable::highlights, h.id, true, {});
                return;
            }
            h.color = HighlightColor(sim.pick(5));
            h.notes.append(HighlightNote{sim.fresh(d, "n"), QStringLiteral("想法 %1").arg(sim.seq), device.box.clock.now(),
                                         std::nullopt});
            h.updatedAt = device.box.clock.now();
            QCoro::waitFor(repository.addHighlight(book.id, h));
            sim.record(d, hKey, SyncTable::highlights, h.id, false, highlightValue(h));
            return;
        }
        }
        if (changed) {
            sim.record(d, key, SyncTable::books, book.id, false, bookValue(*changed));
        }
    }

    // A reading session of device `d` starts or grows, as the reader's tracker writes it.
    void read(Sim &sim, int d)
    {
        SyncDevice &device = sim.device(d);
        device.activate();
        sim.tick();
        // A new session, or one of this device's ids again (which may be new too).
        const QString id = sim.pick(3) == 0 ? sim.fresh(d, "s")
                                            : QStringLiteral("s-%1-%2").arg(d).arg(sim.pick(sim.counters[d] + 1) + 1);
        const qint64 seconds = sim.sessionSeconds.value(id) + 1 + sim.pick(120);
        ReadingSessionsCompanion row;
        row.id = id;
        row.bookId = QStringLiteral("b");
        row.bookTitle = QStringLiteral("书");
        row.date = QStringLiteral("2025-03-08");
        row.startMs = 1'741'400'000'000 + qint64(stableHash(id.toUtf8(), 0) % 1'000'000);
        row.endMs = *row.startMs + seconds * 1000;
        row.durationSeconds = seconds;
        row.pagesTurned = seconds / 10;
        QCoro::waitFor(device.box.database->insert(row, InsertMode::OrReplace));
        ReadingSessionTracker::onSessionWritten(id);
        sim.sessionSeconds.insert(id, seconds);
    }

    static QCoro::Task<> runPass(SyncDevice *device)
    {
        co_await device->controller().syncNow();
    }

    void pass(Sim &sim, int d)
    {
        sim.device(d).activate();
        ++sim.passes;
        QCoro::waitFor(runPass(&sim.device(d)));
    }

    // Manual passes of both devices at once.
    void bothPass(Sim &sim)
    {
        ++sim.overlapping;
        sim.passes += 2;
        QCoro::Task<> first = runPass(&sim.device(0));
        QCoro::Task<> second = runPass(&sim.device(1));
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(second));
    }

    // A pass that the device loses midway: edits arrive while it runs, or the
    // credential is cleared under it and applied again afterwards.
    void interruptedPass(Sim &sim, int d, bool kill)
    {
        SyncDevice &device = sim.device(d);
        device.activate();
        ++sim.passes;
        bool done = false;
        auto running = [](SyncDevice *device, bool &done) -> QCoro::Task<> {
            co_await runPass(device);
            done = true;
        }(&device, done);
        const int until = sim.faults.calls + 1 + sim.pick(6);
        while (!done && sim.faults.calls < until) {
            SyncDevice::settle(1);
        }
        if (kill) {
            ++sim.kills;
            QCoro::waitFor(device.controller().applyCredential(std::nullopt));
            change(sim, d);
            QCoro::waitFor(std::move(running));
            device.activate();
            device.connect();
        } else {
            ++sim.concurrent;
            change(sim, d);
            change(sim, d);
            QCoro::waitFor(std::move(running));
        }
    }

    // Waits until no pass of either device runs, letting their timers fire.
    static void quiesce(Sim &sim)
    {
        for (int i = 0; i < 2000; ++i) {
            bool busy = false;
            for (auto &d : sim.devices) {
                busy = busy || d->controller().isSyncing();
            }
            if (!busy) {
                return;
            }
            SyncDevice::settle(5);
        }
        QFAIL("the passes did not come to an end");
    }

    static Holdings holdings(SyncDevice &device)
    {
        Holdings held;
        for (const Book &book : Sim::booksOf(device)) {
            held.books.insert(book.id, bookValue(book));
            for (const Highlight &h : book.highlights) {
                held.highlights.insert(h.id, highlightValue(h));
            }
        }
        for (const ReadingSession &s : QCoro::waitFor(device.stats.allSessions())) {
            held.sessions.insert(s.id, s.durationSeconds);
        }
        return held;
    }

    static void reportDifferences(const char *what, const QStringList &lines, int &diverged)
    {
        diverged += int(lines.size());
        for (const QString &line : lines.mid(0, 10)) {
            qWarning("diverged %s %s", what, qPrintable(line));
        }
    }

    void simulate(const QString &backend, const morvik::CloudCredential &peerCredential, int backendIndex,
                  const std::function<void(bool)> &freezeServerClock = {})
    {
        Sim sim;
        sim.seed = environmentNumber("WRENLY_SIM_SEED", kDefaultSeed);
        sim.rounds = int(environmentNumber("WRENLY_SIM_ROUNDS", kDefaultRounds));
        sim.random.seed(sim.seed ^ quint32(backendIndex * 7919));
        sim.faults.seed = sim.seed;
        // Seconds apart either way, or a few milliseconds; each backend's run
        // takes another of them, so one seed covers all three.
        const std::array<qint64, 3> skews{-5000, 5000, 20};
        sim.skewMs = skews[(sim.seed + quint32(backendIndex)) % 3];
        if (sim.skewMs == 20) {
            sim.skewMs = 1 + qint64(stableHash("skew", sim.seed) % 20) * (sim.seed % 2 ? -1 : 1);
        }

        OrderedJson fields = peerCredential.fields();
        fields["workDir"] = morvik::toStd(QStringLiteral("/sim-") + QUuid::createUuid().toString(QUuid::Id128).left(8));
        const morvik::CloudCredential credential(peerCredential.type(), fields);
        for (int d = 0; d < 2; ++d) {
            SyncDeviceSetup setup;
            CloudBackendMaker inner = m_backendMaker;
            setup.backendFactory = [&sim, inner, d](const morvik::CloudCredential &c) -> std::unique_ptr<morvik::CloudBackend> {
                return std::make_unique<FaultyBackend>(inner(c), sim.faults, d);
            };
            sim.devices[d] = std::make_unique<SyncDevice>(std::make_shared<morvik::MemoryCloudDrive>(), setup);
            sim.devices[d]->box.clock.setNowMs(kStartMs + (d == 1 ? sim.skewMs : 0));
            sim.devices[d]->credential = credential;
            sim.devices[d]->activate();
            sim.devices[d]->connect();
        }

        sim.faults.on = true;
        for (int round = 0; round < sim.rounds; ++round) {
            const int d = sim.pick(2);
            if (freezeServerClock) {
                // Stretches in which every write of the drive lands in one second.
                freezeServerClock(sim.pick(3) == 0);
            }
            for (int i = 1 + sim.pick(3); i > 0; --i) {
                if (sim.pick(4) == 0) {
                    read(sim, d);
                } else {
                    change(sim, d);
                }
            }
            const int roll = sim.pick(100);
            if (roll < 3) {
                interruptedPass(sim, d, true);
            } else if (roll < 8) {
                interruptedPass(sim, d, false);
            } else if (roll < 18) {
                bothPass(sim);
            } else if (roll < 55) {
                pass(sim, d);
            }
        }

        sim.faults.on = false;
        if (freezeServerClock) {
            freezeServerClock(false);
        }
        quiesce(sim);
        for (int round = 0; round < 2; ++round) {
            pass(sim, 0);
            pass(sim, 1);
        }
        quiesce(sim);
        verify(sim, backend, credential, m_backendMaker);
    }

    void verify(Sim &sim, const QString &backend, const morvik::CloudCredential &credential,
                const CloudBackendMaker &maker)
    {
        const Holdings held[2] = {holdings(sim.device(0)), holdings(sim.device(1))};
        int diverged = 0;
        reportDifferences("book", differences(held[0].books, held[1].books), diverged);
        reportDifferences("highlight", differences(held[0].highlights, held[1].highlights), diverged);
        reportDifferences("session", differences(held[0].sessions, held[1].sessions), diverged);
        for (int d = 0; d < 2; ++d) {
            for (const SyncTable table : kSyncTables) {
                const SyncStateTable entries = sim.device(d).state().readTable(table);
                for (const QString &id : entries.ids()) {
                    // A deletion of a record the drive never had has nothing to tell.
                    if (!entries.find(id)->removed && entries.find(id)->isPending()) {
                        ++diverged;
                        qWarning("diverged: %s %s still pending on device %d", qPrintable(syncTableName(table)),
                                 qPrintable(id), d);
                    }
                }
            }
        }

        // A fresh installation takes everything in two passes.
        {
            SyncDeviceSetup setup;
            setup.backendFactory = maker;
            SyncDevice fresh(std::make_shared<morvik::MemoryCloudDrive>(), setup);
            fresh.box.clock.setNowMs(sim.device(0).box.clock.nowMs());
            fresh.credential = credential;
            fresh.activate();
            // Everything comes down in this first pass.
            fresh.connect(300'000);
            fresh.syncNow();
            const Holdings newcomer = holdings(fresh);
            reportDifferences("fresh book", differences(held[0].books, newcomer.books), diverged);
            reportDifferences("fresh highlight", differences(held[0].highlights, newcomer.highlights), diverged);
            reportDifferences("fresh session", differences(held[0].sessions, newcomer.sessions), diverged);
        }

        // An edit or deletion is protected when the other device had no change
        // of the record waiting and made none afterwards: it must stand.
        int lost = 0;
        int resurrected = 0;
        int protectedChanges = 0;
        QSet<QString> sharedPassageIds;
        for (auto it = sim.passages.cbegin(); it != sim.passages.cend(); ++it) {
            if (it.value().size() > 1) {
                for (const QString &id : it.value()) {
                    sharedPassageIds.insert(id);
                }
            }
        }
        QHash<QString, QStringList> notesOfSharedPassages;
        for (auto it = sim.changes.cbegin(); it != sim.changes.cend(); ++it) {
            const bool isBook = it.key().startsWith(QStringLiteral("b:"));
            const QString id = it.key().mid(2);
            for (int d = 0; d < 2; ++d) {
                const Change *last = nullptr;
                quint64 otherLast = 0;
                for (const Change &c : it.value()) {
                    if (c.device == d) {
                        last = &c;
                    } else {
                        otherLast = std::max(otherLast, c.seq);
                    }
                }
                if (!last || last->otherPending || otherLast > last->seq) {
                    continue;
                }
                const QMap<QString, QString> &final = isBook ? held[0].books : held[0].highlights;
                if (!isBook) {
                    // A deleted book takes its highlights with it.
                    const QString bookId = last->deleted ? QString() : last->value.section(QLatin1Char('|'), 0, 0);
                    if (!last->deleted && !held[0].books.contains(bookId)) {
                        continue;
                    }
                    // Two highlights of one passage become one, with the notes of both.
                    if (sharedPassageIds.contains(id)) {
                        if (!last->deleted) {
                            const QString passage = last->value.section(QLatin1Char('|'), 0, 1);
                            notesOfSharedPassages[passage] +=
                                last->value.section(QLatin1Char('|'), 5).split(QLatin1Char(','), Qt::SkipEmptyParts);
                        }
                        continue;
                    }
                }
                ++protectedChanges;
                if (last->deleted) {
                    if (final.contains(id)) {
                        ++resurrected;
                        qWarning("resurrected %s (deleted on device %d)", qPrintable(it.key()), d);
                    }
                } else if (final.value(id) != last->value) {
                    ++lost;
                    qWarning("lost %s of device %d: want %s, have %s", qPrintable(it.key()), d, qPrintable(last->value),
                             qPrintable(final.value(id, QStringLiteral("<absent>"))));
                }
            }
        }
        // Each shared passage that still stands holds every protected note.
        QHash<QString, QStringList> notesByPassage;
        for (const QString &value : std::as_const(held[0].highlights)) {
            const QString passage = value.section(QLatin1Char('|'), 0, 1);
            notesByPassage[passage] += value.section(QLatin1Char('|'), 5).split(QLatin1Char(','), Qt::SkipEmptyParts);
        }
        for (auto it = notesOfSharedPassages.cbegin(); it != notesOfSharedPassages.cend(); ++it) {
            if (!notesByPassage.contains(it.key())) {
                continue;
            }
            for (const QString &note : it.value()) {
                ++protectedChanges;
                if (!notesByPassage.value(it.key()).contains(note)) {
                    ++lost;
                    qWarning("lost note %s of passage %s", qPrintable(note), qPrintable(it.key()));
                }
            }
        }
        for (auto it = sim.sessionSeconds.cbegin(); it != sim.sessionSeconds.cend(); ++it) {
            if (held[0].sessions.value(it.key()) != it.value()) {
                ++lost;
                qWarning("lost session %s: want %lld s, have %lld s", qPrintable(it.key()), it.value(),
                         held[0].sessions.value(it.key()));
            }
        }

        qInfo("simulation: backend=%s seed=%u rounds=%d skew_ms=%lld lost=%d resurrected=%d diverged=%d",
              qPrintable(backend), sim.seed, sim.rounds, sim.skewMs, lost, resurrected, diverged);
        qInfo("  %d passes (%d of both devices at once, %d killed midway, %d with edits during the pass), %d of %d "
              "cloud calls failed on purpose; %d books, %d highlights, %d sessions, %d protected changes checked",
              sim.passes, sim.overlapping, sim.kills, sim.concurrent, sim.faults.injected, sim.faults.calls,
              int(held[0].books.size()), int(held[0].highlights.size()), int(held[0].sessions.size()), protectedChanges);
        QCOMPARE(lost, 0);
        QCOMPARE(resurrected, 0);
        QCOMPARE(diverged, 0);
        QVERIFY(protectedChanges > sim.rounds / 5);
    }

    // How the devices of the running case reach the drive.
    CloudBackendMaker m_backendMaker;

    using PeerStarter = std::unique_ptr<cloudtest::CloudPeer> (*)(QString &skip, QString &error);
    void convergeOverPeer(const QString &backend, PeerStarter start, int backendIndex)
    {
        QString skip;
        QString error;
        const std::unique_ptr<cloudtest::CloudPeer> peer = start(skip, error);
        if (!peer) {
            QVERIFY2(!skip.isEmpty(), qPrintable(error));
            QSKIP(qPrintable(skip));
        }
        m_backendMaker = [](const morvik::CloudCredential &c) { return createCloudBackend(c); };
        simulate(backend, peer->credential(), backendIndex);
    }

private Q_SLOTS:
    void convergesOverWebDav() { convergeOverPeer(QStringLiteral("webdav"), cloudtest::startRcloneWebDav, 0); }
    void convergesOverS3() { convergeOverPeer(QStringLiteral("s3"), cloudtest::startMotoS3, 1); }

    void convergesOverBaidu()
    {
        cloudtest::BaiduFake fake;
        const QUrl base = fake.base();
        const QUrl api = fake.apiBase();
        m_backendMaker = [base, api](const morvik::CloudCredential &) -> std::unique_ptr<morvik::CloudBackend> {
            auto tokens = std::make_shared<morvik::BaiduOAuthTokenManager>(
                api, [](std::optional<morvik::CloudCredential>) -> QCoro::Task<> { co_return; });
            return std::make_unique<morvik::BaiduPanBackend>(tokens, morvik::BaiduPanHosts{base, base});
        };
        const morvik::CloudCredential credential(
            QStringLiteral("baidu"),
            OrderedJson{{"accessToken", fake.accessToken()},
                        {"refreshToken", fake.refreshToken()},
                        {"expiresAt", morvik::toStd(QString::number(QDateTime::currentMSecsSinceEpoch() + 30LL * 86'400'000))},
                        {"sandboxRoot", "/apps/Wrenly"},
                        {"app", "reader"}});
        simulate(QStringLiteral("baidu"), credential, 2, [&fake](bool frozen) { fake.freezeClock(frozen); });
    }
};

WRENLY_TEST(TwoDeviceSyncTest)
#include "two_device_sync_test.moc"
