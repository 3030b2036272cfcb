#include "test_registry.h"

#include "sync_test_support.h"

#include "features/reader/reading_session_tracker.h"

#include "cloud/transport/cloud_http_error.h"
#include "cloud_peers.h"

#include <QCoroTimer>
#include <QUuid>

#include <random>

using namespace wren;
using namespace wren::testing;
using morvik::OrderedJson;

namespace {

// The faults the drive shows while they are on: refusals for rate limiting,
// time-outs before a request and answers lost after the server did the work.
struct Faults
{
    bool on = false;
    std::mt19937 random;
    // Calls of the record sync; the book file backup runs beside the passes,
    // at moments no seed fixes, and goes untouched and uncounted.
    int calls = 0;
    int injected = 0;

    // Nullopt for a call that goes through; otherwise whether the call is
    // made before the failure is reported (a lost answer).
    std::optional<std::pair<bool, morvik::CloudHttpError>> next(const QString &path)
    {
        if (path.startsWith(QLatin1String("files"))) {
            return std::nullopt;
        }
        ++calls;
        if (!on) {
            return std::nullopt;
        }
        const int roll = int(random() % 100);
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

// A real backend with faults put in front of it.
class FaultyBackend final : public morvik::CloudBackend
{
public:
    FaultyBackend(std::unique_ptr<morvik::CloudBackend> inner, Faults &faults)
        : m_inner(std::move(inner))
        , m_faults(faults)
    {
    }

    QCoro::Task<> init(morvik::CloudCredential credential, QString workDir) override
    {
        return m_inner->init(std::move(credential), std::move(workDir));
    }
    QCoro::Task<QList<morvik::CloudFile>> listFiles(QString folder) override
    {
        const auto fault = m_faults.next(folder);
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
        const auto fault = m_faults.next(path);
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
        const auto fault = m_faults.next(path);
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
};

// One change the simulation made, and whether another device had a change of
// the same record waiting for upload when it was made.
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

QString highlightValue(const Highlight &h)
{
    QStringList notes;
    for (const HighlightNote &note : h.notes) {
        notes.append(note.id + QLatin1Char('=') + note.content);
    }
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(h.bookId, h.text, highlightColorName(h.color), highlightTypeName(h.type), notes.join(QLatin1Char(',')));
}

// The records on which two devices disagree, one line each.
template<typename V>
QString differences(const QMap<QString, V> &a, const QMap<QString, V> &b)
{
    QStringList lines;
    QStringList ids = a.keys() + b.keys();
    ids.removeDuplicates();
    ids.sort();
    for (const QString &id : ids) {
        if (a.contains(id) != b.contains(id) || a.value(id) != b.value(id)) {
            lines.append(QStringLiteral("%1: device 0 %2, device 1 %3")
                             .arg(id, a.contains(id) ? QVariant(a.value(id)).toString() : QStringLiteral("<absent>"),
                                  b.contains(id) ? QVariant(b.value(id)).toString() : QStringLiteral("<absent>")));
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Two installations, each with its own data folder and sync, edit, delete,
// read and sync against one real drive while the drive misbehaves; once it
// behaves again, two rounds of passes bring both to the same records, with no
// edit lost and no deletion undone.
class TwoDeviceSyncTest : public QObject
{
    Q_OBJECT

    static constexpr int kRounds = 220;
    static constexpr quint32 kSeed = 20250308;

    struct Sim
    {
        std::mt19937 random{kSeed};
        Faults faults;
        std::unique_ptr<SyncDevice> devices[2];
        QHash<QString, std::vector<Change>> changes;
        QHash<QString, qint64> sessionSeconds;
        quint64 seq = 0;
        int counters[2] = {0, 0};
        int passes = 0;
        int kills = 0;
        int concurrent = 0;

        int pick(int n) { return int(random() % quint32(n)); }
        SyncDevice &device(int d) { return *devices[d]; }
        QString fresh(int d, const char *kind) { return QStringLiteral("%1-%2-%3").arg(QLatin1String(kind)).arg(d).arg(++counters[d]); }

        // The clocks of both devices move together, a millisecond per step,
        // so that no two changes share a time. The engines' automatic passes,
        // which would start at moments no seed fixes, stay far off: every
        // pass here is one the simulation starts.
        void tick()
        {
            for (auto &d : devices) {
                d->box.clock.advance(std::chrono::milliseconds(1));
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
        // books), each with its highlights as the database holds them (the
        // copy kept in the book list can lag behind sync).
        QList<Book> books(int d)
        {
            QList<Book> list;
            for (const OrderedJson &entry : device(d).box.storage->readRaw()) {
                list.append(Book::fromJson(entry, device(d).box.clock.nowMs()));
            }
            QHash<QString, QList<Highlight>> byBook;
            for (auto &[bookId, highlights] : QCoro::waitFor(device(d).box.highlights->loadAllGroupedByBook())) {
                byBook.insert(bookId, highlights);
            }
            for (Book &book : list) {
                book.highlights = byBook.value(book.id);
            }
            return list;
        }
    };

    std::unique_ptr<cloudtest::CloudPeer> m_webdav;
    std::unique_ptr<cloudtest::CloudPeer> m_s3;
    QString m_webdavSkip;
    QString m_s3Skip;

    // One random change on device `d`.
    void change(Sim &sim, int d)
    {
        SyncDevice &device = sim.device(d);
        device.activate();
        sim.tick();
        BookRepository repository = device.repository();
        const QList<Book> books = sim.books(d);
        const int op = sim.pick(books.isEmpty() ? 1 : 9);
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
        case 6: {
            Highlight h;
            h.id = sim.fresh(d, "h");
            h.bookId = book.id;
            h.cfiRange = QStringLiteral("cfi-") + h.id;
            h.text = QStringLiteral("划线 ") + h.id;
            h.createdAt = device.box.clock.now();
            QCoro::waitFor(repository.addHighlight(book.id, h));
            sim.record(d, QStringLiteral("h:") + h.id, SyncTable::highlights, h.id, false, highlightValue(h));
            return;
        }
        default: {
            if (book.highlights.isEmpty()) {
                return;
            }
            Highlight h = book.highlights[sim.pick(int(book.highlights.size()))];
            const QString hKey = QStringLiteral("h:") + h.id;
            if (op == 7 && sim.pick(3) == 0) {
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
        row.startMs = 1'741'400'000'000 + qint64(qHash(id) % 1'000'000);
        row.endMs = *row.startMs + seconds * 1000;
        row.durationSeconds = seconds;
        row.pagesTurned = seconds / 10;
        QCoro::waitFor(device.box.database->insert(row, InsertMode::OrReplace));
        ReadingSessionTracker::onSessionWritten(id);
        sim.sessionSeconds.insert(id, seconds);
    }

    void pass(Sim &sim, int d)
    {
        sim.device(d).activate();
        ++sim.passes;
        QCoro::waitFor(sim.device(d).controller().syncNow());
        SyncDevice::settle(2);
    }

    // A pass that the device loses midway: edits arrive while it runs, or the
    // credential is cleared under it and applied again afterwards.
    void interruptedPass(Sim &sim, int d, bool kill)
    {
        SyncDevice &device = sim.device(d);
        device.activate();
        ++sim.passes;
        bool done = false;
        auto running = [](ReaderSyncController &controller, bool &done) -> QCoro::Task<> {
            co_await controller.syncNow();
            done = true;
        }(device.controller(), done);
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

    void simulate(const morvik::CloudCredential &peerCredential)
    {
        Sim sim;
        sim.faults.random.seed(kSeed + 1);
        OrderedJson fields = peerCredential.fields();
        fields["workDir"] = morvik::toStd(QStringLiteral("/sim-") + QUuid::createUuid().toString(QUuid::Id128).left(8));
        const morvik::CloudCredential credential(peerCredential.type(), fields);
        SyncDeviceSetup setup;
        setup.backendFactory = [&sim](const morvik::CloudCredential &c) -> std::unique_ptr<morvik::CloudBackend> {
            return std::make_unique<FaultyBackend>(createCloudBackend(c), sim.faults);
        };
        for (int d = 0; d < 2; ++d) {
            sim.devices[d] = std::make_unique<SyncDevice>(std::make_shared<morvik::MemoryCloudDrive>(), setup);
            sim.devices[d]->box.clock.setNowMs(1'741'439'265'120);
            sim.devices[d]->credential = credential;
            sim.devices[d]->activate();
            sim.devices[d]->connect();
        }

        sim.faults.on = true;
        for (int round = 0; round < kRounds; ++round) {
            const int d = sim.pick(2);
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
            } else if (roll < 55) {
                pass(sim, d);
            }
        }
        qInfo("two-device sync over %s: seed %u, %d rounds, %d passes (%d killed midway, %d with edits during "
              "the pass), %d of %d cloud calls failed on purpose",
              qPrintable(credential.type()), kSeed, kRounds, sim.passes, sim.kills, sim.concurrent,
              sim.faults.injected, sim.faults.calls);

        sim.faults.on = false;
        for (int round = 0; round < 2; ++round) {
            pass(sim, 0);
            pass(sim, 1);
        }
        verify(sim);
    }

    void verify(Sim &sim)
    {
        QMap<QString, QString> books[2];
        QMap<QString, QString> highlights[2];
        QMap<QString, qint64> sessions[2];
        for (int d = 0; d < 2; ++d) {
            for (const Book &book : sim.books(d)) {
                books[d].insert(book.id, bookValue(book));
                for (const Highlight &h : book.highlights) {
                    highlights[d].insert(h.id, highlightValue(h));
                }
            }
            for (const ReadingSession &s : QCoro::waitFor(sim.device(d).stats.allSessions())) {
                sessions[d].insert(s.id, s.durationSeconds);
            }
            for (const SyncTable table : kSyncTables) {
                const SyncStateTable entries = sim.device(d).state().readTable(table);
                for (const QString &id : entries.ids()) {
                    // A deletion of a record the drive never had has nothing to tell.
                    if (entries.find(id)->removed) {
                        continue;
                    }
                    QVERIFY2(!entries.find(id)->isPending(), qPrintable(QStringLiteral("%1 %2 still pending on device %3")
                                                                            .arg(syncTableName(table), id)
                                                                            .arg(d)));
                }
            }
        }
        QVERIFY2(books[0] == books[1], qPrintable(differences(books[0], books[1])));
        QVERIFY2(highlights[0] == highlights[1], qPrintable(differences(highlights[0], highlights[1])));
        QVERIFY2(sessions[0] == sessions[1], qPrintable(differences(sessions[0], sessions[1])));
        for (auto it = sim.sessionSeconds.cbegin(); it != sim.sessionSeconds.cend(); ++it) {
            QCOMPARE(sessions[0].value(it.key()), it.value());
        }

        // An edit or deletion is protected when the other device had no change
        // of the record waiting and made none afterwards: it must stand.
        int protectedChanges = 0;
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
                const QMap<QString, QString> &final = isBook ? books[0] : highlights[0];
                if (!isBook) {
                    // A deleted book takes its highlights with it.
                    const QString bookId = last->deleted ? QString() : last->value.section(QLatin1Char('|'), 0, 0);
                    if (!last->deleted && !books[0].contains(bookId)) {
                        continue;
                    }
                }
                ++protectedChanges;
                if (last->deleted) {
                    QVERIFY2(!final.contains(id), qPrintable(QStringLiteral("deleted %1 came back").arg(it.key())));
                } else {
                    QVERIFY2(final.value(id) == last->value,
                             qPrintable(QStringLiteral("edit of %1 on device %2 lost: want %3, have %4")
                                            .arg(it.key())
                                            .arg(d)
                                            .arg(last->value, final.value(id, QStringLiteral("<absent>")))));
                }
            }
        }
        qInfo("%d books, %d highlights, %d sessions converged; %d protected changes checked", int(books[0].size()),
              int(highlights[0].size()), int(sessions[0].size()), protectedChanges);
        QVERIFY(protectedChanges > 50);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QString error;
        m_webdav = cloudtest::startRcloneWebDav(m_webdavSkip, error);
        QVERIFY2(m_webdav || !m_webdavSkip.isEmpty(), qPrintable(error));
        m_s3 = cloudtest::startMotoS3(m_s3Skip, error);
        QVERIFY2(m_s3 || !m_s3Skip.isEmpty(), qPrintable(error));
    }

    void convergesOverWebDav()
    {
        if (!m_webdav) {
            QSKIP(qPrintable(m_webdavSkip));
        }
        simulate(m_webdav->credential());
    }

    void convergesOverS3()
    {
        if (!m_s3) {
            QSKIP(qPrintable(m_s3Skip));
        }
        simulate(m_s3->credential());
    }
};

WRENLY_TEST(TwoDeviceSyncTest)
#include "two_device_sync_test.moc"
