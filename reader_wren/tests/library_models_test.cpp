/*
 * Decodes JSON entries into highlights and books and encodes them again, covering defaults, older
 * forms of a field and wrong kinds of value. Data rows hold only the fields they are about; where
 * a model requires more, the test adds those before it calls fromJson. The current time is passed
 * in as the constant kModelsNow, so no result depends on when the test runs. An entry that cannot
 * be decoded is expected to throw FormatError.
 */
#include "test_registry.h"

#include "core/json_fields.h"
#include "features/library/models/book.h"

using namespace wren;
using morvik::OrderedJson;

namespace {

constexpr qint64 kModelsNow = 1'700'000'000'000;

// The text must be valid JSON, because the result is dereferenced at once.
OrderedJson parse(const char *text)
{
    return *morvik::parseJson(std::string(text));
}

} // namespace

class HighlightModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Type and color count only as a pair. With {"type":"wavy","style":"underline"} the color is
    // missing, so wavy is ignored and the style gives a straight red line. Unknown names fall back
    // to marker and yellow, as does an entry with neither form.
    void styleComesFromTypeAndColorOrTheLegacyStyle_data()
    {
        QTest::addColumn<QString>("json");
        // The enums travel as int, which QTest can store and print without further registration.
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("color");
        QTest::newRow("both names") << R"({"type":"wavy","color":"green"})" << int(HighlightType::wavy) << int(HighlightColor::green);
        QTest::newRow("unknown names") << R"({"type":"zigzag","color":"pink"})" << int(HighlightType::marker) << int(HighlightColor::yellow);
        QTest::newRow("type without color uses style") << R"({"type":"wavy","style":"underline"})" << int(HighlightType::straight) << int(HighlightColor::red);
        QTest::newRow("legacy blue") << R"({"style":"blue"})" << int(HighlightType::marker) << int(HighlightColor::blue);
        QTest::newRow("neither") << R"({})" << int(HighlightType::marker) << int(HighlightColor::yellow);
    }

    void styleComesFromTypeAndColorOrTheLegacyStyle()
    {
        QFETCH(QString, json);
        QFETCH(int, type);
        QFETCH(int, color);
        OrderedJson map = *morvik::parseJson(json.toStdString());
        // Fields that fromJson requires but the rows leave out.
        map["id"] = "hl-1";
        map["cfiRange"] = "c";
        map["text"] = "t";
        map["createdAt"] = 5;
        const Highlight h = Highlight::fromJson(map, kModelsNow);
        QCOMPARE(int(h.type), type);
        QCOMPARE(int(h.color), color);
    }

    void legacyNoteAndNoteList()
    {
        // A legacy note of blanks alone gives no note at all.
        const Highlight blanks = Highlight::fromJson(parse(R"({"id":"a","cfiRange":"c","text":"t","createdAt":7,"note":"   "})"), kModelsNow);
        QVERIFY(blanks.notes.isEmpty());
        const Highlight word = Highlight::fromJson(parse(R"({"id":"a","cfiRange":"c","text":"t","createdAt":7,"note":" 好 "})"), kModelsNow);
        QCOMPARE(word.notes.size(), 1);
        // The id of a converted note is built from createdAt, here 7, so decoding the same entry
        // again gives the same id. The content keeps its outer spaces.
        QCOMPARE(word.notes.front().id, QStringLiteral("note-7"));
        QCOMPARE(word.notes.front().content, QStringLiteral(" 好 "));
        // A notes list that is present wins even when empty; the old note "x" is not brought back.
        const Highlight listWins = Highlight::fromJson(parse(R"({"id":"a","cfiRange":"c","text":"t","createdAt":7,"notes":[],"note":"x"})"), kModelsNow);
        QVERIFY(listWins.notes.isEmpty());
        QCOMPARE(word.anchorStatus, QStringLiteral("ok"));
        QCOMPARE(word.errorCount, 0);
        QCOMPARE(word.origin, HighlightOrigin::manual);
    }

    // One row per way to fail: a required field missing, text for a number, 1.5 for a whole number
    // and an object for a list. The last two are fields an entry may leave out, so a wrong kind
    // there is an error and not a reason to use the default.
    void wrongKindsFailTheDecoding_data()
    {
        QTest::addColumn<QString>("json");
        QTest::newRow("missing id") << R"({"cfiRange":"c","text":"t","createdAt":1})";
        QTest::newRow("createdAt as text") << R"({"id":"a","cfiRange":"c","text":"t","createdAt":"1"})";
        QTest::newRow("errorCount real") << R"({"id":"a","cfiRange":"c","text":"t","createdAt":1,"errorCount":1.5})";
        QTest::newRow("aiThreads not a list") << R"({"id":"a","cfiRange":"c","text":"t","createdAt":1,"aiThreads":{}})";
    }

    void wrongKindsFailTheDecoding()
    {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(FormatError, Highlight::fromJson(*morvik::parseJson(json.toStdString()), kModelsNow));
    }

    void gettersAndEncoding()
    {
        Highlight h;
        h.id = QStringLiteral("hl-1");
        h.cfiRange = QStringLiteral("c");
        h.createdAt = QDateTime::fromMSecsSinceEpoch(9);
        // One note with text, one empty and one of blanks. noteContents() drops the last two, but
        // note() returns the blanks of n3, the last in the list, and hasNote() is true.
        h.notes = {HighlightNote{QStringLiteral("n1"), QStringLiteral(" 词 "), h.createdAt, {}},
                   HighlightNote{QStringLiteral("n2"), QString(), h.createdAt, {}},
                   HighlightNote{QStringLiteral("n3"), QStringLiteral("  "), h.createdAt, {}}};
        QCOMPARE(h.noteContents(), QStringList{QStringLiteral(" 词 ")});
        QCOMPARE(h.note(), std::optional<QString>(QStringLiteral("  ")));
        QVERIFY(h.hasNote());
        // An unknown status such as "odd" asks for repair just as the known bad ones do.
        for (const QString &status : {QStringLiteral("suspect"), QStringLiteral("broken"), QStringLiteral("odd")}) {
            h.anchorStatus = status;
            QVERIFY(h.needsAnchorRepair());
        }
        const OrderedJson json = h.toJson();
        // Unset values are encoded in two ways: prefix and suffix are left out, updatedAt is
        // written as null.
        QVERIFY(!json.contains("prefix") && !json.contains("suffix"));
        QVERIFY(json.at("updatedAt").is_null());
        QCOMPARE(Highlight::fromJson(json, kModelsNow), h);

        h.updatedAt = QDateTime::fromMSecsSinceEpoch(10);
        // Copying with no changes must keep updatedAt rather than clear it.
        QCOMPARE(h.copyWith({}).updatedAt, h.updatedAt);
    }
};

class BookModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A format name comes before the path and ignores case, so "PDF" wins over a.epub. Without a
    // name the extension decides, also ignoring case. An unknown name such as "mobi" gives epub,
    // even with a .pdf path.
    void formatFromNameOrPath_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("format");
        QTest::newRow("PDF") << R"({"format":"PDF","filePath":"/x/a.epub"})" << int(BookFormat::pdf);
        QTest::newRow("no format, .Pdf path") << R"({"filePath":"/x/a.Pdf"})" << int(BookFormat::pdf);
        QTest::newRow("mobi") << R"({"format":"mobi","filePath":"/x/a.pdf"})" << int(BookFormat::epub);
    }

    void formatFromNameOrPath()
    {
        QFETCH(QString, json);
        QFETCH(int, format);
        OrderedJson map = *morvik::parseJson(json.toStdString());
        map["id"] = "1";
        map["title"] = "书";
        map["addedAt"] = 1;
        QCOMPARE(int(Book::fromJson(map, kModelsNow).format), format);
    }

    void sparseEntryDecodesWithDefaultsAndRoundTrips()
    {
        // The percentage is a whole number here and must read as 1.0. The 5 among the bookmarks is
        // skipped without failing the book, so one bookmark remains.
        const Book book = Book::fromJson(
            parse(R"({"id":"1","title":"书","filePath":"/b/1.epub","addedAt":3,"lastPercentage":1,"bookmarks":[5,{"id":"m","cfi":"c","createdAt":4}]})"),
            kModelsNow);
        QCOMPARE(book.author, QString());
        QVERIFY(!book.coverPath && !book.lastCfi && !book.lastReadAt);
        QCOMPARE(book.lastPercentage, 1.0);
        QCOMPARE(book.bookmarks.size(), 1);
        QVERIFY(book.highlights.isEmpty());

        const OrderedJson json = book.toJson();
        QVERIFY(json.at("coverPath").is_null() && json.at("lastCfi").is_null() && json.at("lastReadAt").is_null());
        // Fixes the key order and the lack of spaces. The 60 bytes, of which 书 takes three, run
        // from id through filePath to the quote that opens the next key.
        QCOMPARE(morvik::dumpJsonString(json).substr(0, 60),
                 std::string(R"({"id":"1","title":"书","author":"","filePath":"/b/1.epub","format":"epub")").substr(0, 60));
        QCOMPARE(Book::fromJson(json, kModelsNow), book);
        // addedAt is missing here, and unlike the author it has no default.
        QVERIFY_THROWS_EXCEPTION(FormatError, Book::fromJson(parse(R"({"id":"1","title":"t","filePath":"p"})"), kModelsNow));
    }
};

WRENLY_TEST(HighlightModelTest)
WRENLY_TEST(BookModelTest)
#include "library_models_test.moc"
