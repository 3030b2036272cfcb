/*
 * Pins how books, highlights and reading sessions are written as JSON records for the drive and
 * read back. Three helpers supply well-filled sample rows, which the tests encode against a golden
 * file, send through a round trip, or vary into tombstones and sparse rows. Hand-written records
 * then probe the decoders for defaults, rejected ids and wrong types. Decoded rows are largely
 * judged by encoding them again, so fields that are not part of the record get checks of their
 * own.
 */
#include "test_registry.h"

#include "sync_test_support.h"

#include "features/agent/sync/book_sync_codec.h"
#include "features/agent/sync/highlight_sync_codec.h"
#include "features/agent/sync/reading_session_sync_codec.h"
#include "features/agent/sync/sync_time.h"

using namespace wren;
using namespace wren::testing;
using morvik::OrderedJson;

namespace {

const qint64 kT0 = 1741439265120; // 2025-03-08T13:07:45.120Z
// A decoded book gets its file path from this folder. The sample book lies elsewhere on purpose,
// which shows that the path does not travel in the record.
const QString kBooksDir = QStringLiteral("/data/WrenBook/books");

QDateTime at(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms);
}

// Fills fields that stay on the device (file path, cover path, sync status) beside those that
// travel, so the round trip can show which is which.
BookSyncRow bookRow()
{
    Book book;
    book.id = QStringLiteral("b-1");
    book.title = QStringLiteral("菜根谭");
    book.author = QStringLiteral("洪应明");
    book.filePath = QStringLiteral("/elsewhere/b-1.epub");
    book.addedAt = at(kT0 - 86'400'000);
    book.coverPath = QStringLiteral("/data/WrenBook/covers/b-1.jpg");
    book.lastCfi = QStringLiteral("epubcfi(/6/4!/4/2/1:0)");
    book.lastPercentage = 0.0;
    book.lastReadAt = at(kT0);
    book.bookmarks = {Bookmark{QStringLiteral("bm-1"), QStringLiteral("epubcfi(/6/8!/4/2/1:5)"),
                               QStringLiteral("第二章"), 0.5, at(kT0 - 1000)}};
    BookSyncRow row;
    row.id = book.id;
    row.record = book;
    row.syncStatus = SyncStateEntry::kPending;
    row.revision = 3;
    // syncTimeText takes microseconds: the milliseconds times 1000, plus 553 microseconds. The
    // other rows use syncTimeTextFromMs, which takes milliseconds.
    row.updatedAt = syncTimeText(kT0 * 1000 + 553);
    row.meta = {QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"), 2048};
    return row;
}

// Sets the optional members too, down to an AI thread with a message. Tests that want a sparse
// highlight clear them afterwards.
HighlightSyncRow highlightRow()
{
    Highlight h;
    h.id = QStringLiteral("hl-1741439265120");
    h.bookId = QStringLiteral("b-1");
    h.cfiRange = QStringLiteral("epubcfi(/6/4!/4/2,/1:0,/1:12)");
    h.text = QStringLiteral("咬得菜根，百事可做");
    h.prefix = QStringLiteral("人常");
    h.suffix = QStringLiteral("。");
    h.chapterTitle = QStringLiteral("第一章");
    h.percentage = 0.125;
    h.type = HighlightType::wavy;
    h.color = HighlightColor::green;
    h.notes = {HighlightNote{QStringLiteral("note-1"), QStringLiteral("想法"), at(kT0 + 10), std::nullopt}};
    h.origin = HighlightOrigin::query;
    AiThread thread;
    thread.id = QStringLiteral("t-1");
    thread.createdAt = at(kT0 + 20);
    thread.model = QStringLiteral("deepseek-flash");
    thread.messages = {AiMessage{AiRole::user, QStringLiteral("解释"), at(kT0 + 20), QStringLiteral("explain")}};
    h.aiThreads = {thread};
    // Anchor status and error count belong to the device. They hold values other than the
    // decoder's "ok" and 0, otherwise the round trip could not show that they are left out.
    h.anchorStatus = QStringLiteral("suspect");
    h.errorCount = 2;
    h.createdAt = at(kT0);
    h.updatedAt = at(kT0 + 30);
    HighlightSyncRow row;
    row.id = h.id;
    row.record = h;
    row.revision = 2;
    // The same moment as the record's own updatedAt. After decoding it survives here on the row,
    // while the record's field comes back empty.
    row.updatedAt = syncTimeTextFromMs(kT0 + 30);
    return row;
}

SessionSyncRow sessionRow()
{
    ReadingSession s;
    s.id = QStringLiteral("rs-1");
    s.bookId = QStringLiteral("b-1");
    s.bookTitle = QStringLiteral("菜根谭");
    s.date = QStringLiteral("2025-03-08");
    // The span is 600,000 ms, or 600 seconds, but the duration below is 540. The duration is a
    // value of its own and cannot be recomputed from start and end.
    s.startMs = kT0 - 600'000;
    s.endMs = kT0;
    s.durationSeconds = 540;
    // The start position and the end percentage are set so the round trip can show that a session
    // record does not carry them.
    s.startCfi = QStringLiteral("epubcfi(/6/2)");
    s.endPercentage = 0.4;
    s.pagesTurned = 12;
    SessionSyncRow row;
    row.id = s.id;
    row.record = s;
    row.revision = 1;
    row.updatedAt = syncTimeTextFromMs(kT0);
    return row;
}

// One record per line, led by a name, so a mismatch in the golden file points to the case it came
// from.
QByteArray line(const char *name, const OrderedJson &json)
{
    return QByteArray(name) + ' ' + morvik::dumpJson(json) + '\n';
}

// Dereferences the parse result without a check, so the text passed in must be valid JSON.
OrderedJson parsed(const QByteArray &text)
{
    return *morvik::parseJson(text);
}

} // namespace

class SyncCodecTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The lines form one text that is compared as a whole. Adding, removing or moving a case here
    // means the golden file has to change with it.
    void encodedRecordsMatchTheGoldenBytes()
    {
        const BookSyncCodec books(kBooksDir);
        const HighlightSyncCodec highlights;
        const ReadingSessionSyncCodec sessions;
        QByteArray out;

        BookSyncRow book = bookRow();
        out += line("book", books.encode(book));
        // A variant with the optional reading position emptied, another format and a finished
        // percentage. The file size is dropped while the hash stays, since the two are
        // independent.
        BookSyncRow pdf = bookRow();
        pdf.record.format = BookFormat::pdf;
        pdf.record.lastReadAt.reset();
        pdf.record.lastCfi.reset();
        pdf.record.lastPercentage = 1.0;
        pdf.record.bookmarks.clear();
        pdf.meta.fileSize.reset();
        out += line("book-pdf-unread", books.encode(pdf));
        // Tombstones are made from the full row by setting just the flag. Whatever the golden line
        // lacks was therefore left out by the encoder and was not absent from the row.
        BookSyncRow bookTombstone = bookRow();
        bookTombstone.removed = true;
        out += line("book-tombstone", books.encode(bookTombstone));

        HighlightSyncRow highlight = highlightRow();
        out += line("highlight", highlights.encode(highlight));
        HighlightSyncRow bare = highlightRow();
        bare.record.prefix.reset();
        bare.record.suffix.reset();
        bare.record.notes.clear();
        bare.record.aiThreads.clear();
        // Marker, yellow and manual are also the values the decoder falls back to, so this line
        // shows how they look when set on purpose.
        bare.record.type = HighlightType::marker;
        bare.record.color = HighlightColor::yellow;
        bare.record.origin = HighlightOrigin::manual;
        out += line("highlight-bare", highlights.encode(bare));
        HighlightSyncRow highlightTombstone = highlightRow();
        highlightTombstone.removed = true;
        out += line("highlight-tombstone", highlights.encode(highlightTombstone));

        out += line("session", sessions.encode(sessionRow()));
        SessionSyncRow removedSession = sessionRow();
        removedSession.removed = true;
        out += line("session-removed-row", sessions.encode(removedSession));
        compareGolden(QStringLiteral("wire_records.txt"), out);
    }

    // Each kind is encoded, decoded and encoded again, and both texts have to agree. The checks in
    // between cover what the text does not show.
    void recordsSurviveTheRoundTrip()
    {
        const BookSyncCodec books(kBooksDir);
        const HighlightSyncCodec highlights;
        const ReadingSessionSyncCodec sessions;

        const BookSyncRow book = bookRow();
        const std::optional<BookSyncRow> bookBack = books.decode(books.encode(book), QStringLiteral("e"));
        QVERIFY(bookBack);
        // The etag is not part of the record; the caller passes it and the decoder puts it on the
        // row.
        QCOMPARE(bookBack->etag, QStringLiteral("e"));
        // The row went in as pending. A decoded row counts as synced, because it describes what
        // the drive already holds.
        QCOMPARE(bookBack->syncStatus, SyncStateEntry::kSynced);
        QCOMPARE(bookBack->meta, book.meta);
        // The path is composed of the books folder, the id and the extension for the format, in
        // place of the /elsewhere path of the sample.
        QCOMPARE(bookBack->record.filePath, kBooksDir + QStringLiteral("/b-1.epub"));
        QVERIFY(!bookBack->record.coverPath);
        QCOMPARE(books.encode(*bookBack), books.encode(book));

        const HighlightSyncRow highlight = highlightRow();
        const std::optional<HighlightSyncRow> highlightBack = highlights.decode(highlights.encode(highlight), {});
        QVERIFY(highlightBack);
        QCOMPARE(highlightBack->record.anchorStatus, QStringLiteral("ok"));
        QCOMPARE(highlightBack->record.errorCount, 0);
        // The record's update time is empty, yet the comparison of the encoded texts still holds
        // because the encoder takes updatedAt from the row.
        QVERIFY(!highlightBack->record.updatedAt);
        QCOMPARE(highlightBack->record.aiThreads, highlight.record.aiThreads);
        QCOMPARE(highlights.encode(*highlightBack), highlights.encode(highlight));

        const std::optional<SessionSyncRow> sessionBack = sessions.decode(sessions.encode(sessionRow()), {});
        QVERIFY(sessionBack);
        QVERIFY(!sessionBack->record.startCfi && !sessionBack->record.endPercentage);
        QCOMPARE(sessions.encode(*sessionBack), sessions.encode(sessionRow()));
    }

    // What each kind reads from a record that leaves members out, and which
    // records give no row or throw.
    void decodeDefaults_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("input");
        // The decoded row encoded again; "none" for no row, "throws" for a throw.
        QTest::addColumn<QByteArray>("expected");

        // Missing text becomes empty, missing numbers become zero, and an absent reading position
        // is written as null. The format is left out for EPUB, the default.
        QTest::newRow("book bare") << "book" << QByteArray(R"({"id":"b"})")
                                   << QByteArray(R"({"id":"b","title":"","author":"","addedAt":0,"lastReadAt":null,"lastCfi":null,"lastPercentage":0.0,"bookmarks":[],"updatedAt":"","revision":0,"removed":false})");
        // The format is matched regardless of case and written in lower case. A fractional
        // revision is cut off, not rounded: 2.7 becomes 2.
        QTest::newRow("book PDF") << "book" << QByteArray(R"({"id":"b","format":"PDF","lastReadAt":null,"revision":2.7})")
                                  << QByteArray(R"({"id":"b","title":"","author":"","format":"pdf","addedAt":0,"lastReadAt":null,"lastCfi":null,"lastPercentage":0.0,"bookmarks":[],"updatedAt":"","revision":2,"removed":false})");
        // A numeric id turns into text, and an unknown format is read as the default. The list
        // entry 1 is not an object and is skipped, while the entry after it is kept with its gaps
        // filled.
        QTest::newRow("book mobi") << "book" << QByteArray(R"({"id":42,"format":"mobi","bookmarks":[1,{"id":"m","cfi":"c","createdAt":5}]})")
                                   << QByteArray(R"({"id":"42","title":"","author":"","addedAt":0,"lastReadAt":null,"lastCfi":null,"lastPercentage":0.0,"bookmarks":[{"id":"m","cfi":"c","chapterTitle":"","percentage":0.0,"createdAt":5}],"updatedAt":"","revision":0,"removed":false})");
        // A removed book keeps its id, revision and times but loses its title and file size. The
        // last reading time and position are absent here, not null as in a living book.
        QTest::newRow("book tombstone") << "book" << QByteArray(R"({"id":"b","removed":true,"title":"x","fileSize":3})")
                                   << QByteArray(R"({"id":"b","title":"","author":"","addedAt":0,"lastPercentage":0.0,"bookmarks":[],"updatedAt":"","revision":0,"removed":true})");
        // The id becomes part of the book's file path, so one with a separator, or one that is a
        // directory reference such as "..", gives no row. A missing id is treated alike.
        QTest::newRow("book id with slash") << "book" << QByteArray(R"({"id":"a/b"})") << QByteArray("none");
        QTest::newRow("book id dot dot") << "book" << QByteArray(R"({"id":".."})") << QByteArray("none");
        QTest::newRow("book no id") << "book" << QByteArray(R"({"title":"t"})") << QByteArray("none");
        // An absent member gets a default, but a present one of the wrong type throws. The id is
        // more lenient, as the numeric 42 above shows.
        QTest::newRow("book title number") << "book" << QByteArray(R"({"id":"b","title":5})") << QByteArray("throws");
        QTest::newRow("book bookmarks text") << "book" << QByteArray(R"({"id":"b","bookmarks":"x"})") << QByteArray("throws");
        // A bookmark's creation time has no default, unlike its chapter title and percentage, so
        // leaving it out fails the whole book.
        QTest::newRow("bookmark without time") << "book" << QByteArray(R"({"id":"b","bookmarks":[{"id":"m","cfi":"c"}]})") << QByteArray("throws");
        QTest::newRow("book revision text") << "book" << QByteArray(R"({"id":"b","revision":"3"})") << QByteArray("throws");

        QTest::newRow("highlight bare") << "highlight" << QByteArray(R"({"id":"h"})")
                                        << QByteArray(R"({"id":"h","bookId":"","cfiRange":"","text":"","chapterTitle":"","percentage":0.0,"type":"marker","color":"yellow","notes":[],"origin":"manual","aiThreads":[],"createdAt":0,"updatedAt":"","revision":0,"removed":false})");
        // Unknown names for type, color and origin fall back to marker, yellow and manual instead
        // of failing. In the notes the 7 is skipped, and a note without an update time gets null.
        QTest::newRow("highlight unknown style") << "highlight" << QByteArray(R"({"id":"h","type":"underline","color":"orange","origin":"x","notes":[7,{"id":"n","content":"c","createdAt":9}]})")
                                        << QByteArray(R"({"id":"h","bookId":"","cfiRange":"","text":"","chapterTitle":"","percentage":0.0,"type":"marker","color":"yellow","notes":[{"id":"n","content":"c","createdAt":9,"updatedAt":null}],"origin":"manual","aiThreads":[],"createdAt":0,"updatedAt":"","revision":0,"removed":false})");
        // The raw string holds a JSON escape, so the decoded id contains a single backslash.
        QTest::newRow("highlight id with backslash") << "highlight" << QByteArray(R"({"id":"a\\b"})") << QByteArray("none");
        QTest::newRow("highlight id dot") << "highlight" << QByteArray(R"({"id":"."})") << QByteArray("none");
        QTest::newRow("highlight empty id") << "highlight" << QByteArray(R"({"id":""})") << QByteArray("none");
        QTest::newRow("highlight notes object") << "highlight" << QByteArray(R"({"id":"h","notes":{}})") << QByteArray("throws");
        QTest::newRow("highlight percentage text") << "highlight" << QByteArray(R"({"id":"h","percentage":"1"})") << QByteArray("throws");

        // A missing end takes the start, and a missing update time is made from that end:
        // 1741439265120 ms is written as 13:07:45.120Z. Session records also carry the member "v".
        QTest::newRow("session bare") << "session" << QByteArray(R"({"id":"s","startMs":1741439265120})")
                                      << QByteArray(R"({"v":1,"id":"s","bookId":"","bookTitle":"","date":"","startMs":1741439265120,"endMs":1741439265120,"durationSeconds":0,"pagesTurned":0,"updatedAt":"2025-03-08T13:07:45.120Z","revision":0,"removed":false})");
        QTest::newRow("session id with slash") << "session" << QByteArray(R"({"id":"../s"})") << QByteArray("none");
        // Its update time is made from the end time, which must be a date for that.
        QTest::newRow("session end beyond dates") << "session" << QByteArray(R"({"id":"s","endMs":9000000000000000000})") << QByteArray("throws");
        // One millisecond below -8,640,000,000,000,000, which is 100 million days before 1970. The
        // update time is given, so nothing has to be derived from the dates and the start itself
        // is what gets refused.
        QTest::newRow("session start beyond dates") << "session" << QByteArray(R"({"id":"s","startMs":-8640000000000001,"updatedAt":"x"})") << QByteArray("throws");
        QTest::newRow("session duration text") << "session" << QByteArray(R"({"id":"s","durationSeconds":"9"})") << QByteArray("throws");
    }
    void decodeDefaults()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        // Parsing happens before the try block, so "throws" can only stand for an exception from
        // the codec. Any kind other than book and highlight is handled as a session.
        const OrderedJson object = parsed(input);
        QByteArray actual;
        try {
            if (kind == QLatin1String("book")) {
                const BookSyncCodec codec(kBooksDir);
                const auto row = codec.decode(object, std::nullopt);
                actual = row ? morvik::dumpJson(codec.encode(*row)) : QByteArray("none");
            } else if (kind == QLatin1String("highlight")) {
                const HighlightSyncCodec codec;
                const auto row = codec.decode(object, std::nullopt);
                actual = row ? morvik::dumpJson(codec.encode(*row)) : QByteArray("none");
            } else {
                const ReadingSessionSyncCodec codec;
                const auto row = codec.decode(object, std::nullopt);
                actual = row ? morvik::dumpJson(codec.encode(*row)) : QByteArray("none");
            }
        } catch (const std::exception &) {
            actual = "throws";
        }
        QCOMPARE(actual, expected);
    }

    // Covers what the table above cannot show, since path and file details are not visible for
    // every record once it is encoded again.
    void decodedBookCarriesFileMetaAndPath()
    {
        const BookSyncCodec codec(kBooksDir);
        const auto row = codec.decode(parsed(R"({"id":"b","format":"pdf","fileSha256":"ab","removed":false})"), {});
        QVERIFY(row);
        QCOMPARE(row->record.format, BookFormat::pdf);
        QCOMPARE(row->record.filePath, kBooksDir + QStringLiteral("/b.pdf"));
        QCOMPARE(row->meta.fileSha256, QStringLiteral("ab"));
        // A hash without a size is accepted, and the size stays empty instead of becoming zero.
        QVERIFY(!row->meta.fileSize);
        const auto tombstone = codec.decode(parsed(R"({"id":"b","removed":true,"format":"pdf"})"), {});
        // The format of a removed book is not read: the path ends in .epub although the record
        // says pdf.
        QCOMPARE(tombstone->record.filePath, kBooksDir + QStringLiteral("/b.epub"));
        QVERIFY(tombstone->removed);
    }
};

WRENLY_TEST(SyncCodecTest)
#include "sync_codec_test.moc"
