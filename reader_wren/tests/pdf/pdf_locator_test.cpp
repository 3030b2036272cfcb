/*
 * Checks that PDF positions survive as text: a page number, or a page with line boxes given as
 * fractions of the page, is written as a string and read back. Encoding mends bad numbers by
 * clamping, while parsing drops what it can't read, so the two directions are tested apart and
 * then joined in a round trip. Each slot ending in _data fills the table for the slot of the same
 * name, which Qt Test runs once per row.
 */
#include "test_registry.h"
#include "pdf_test_metatypes.h"

#include "features/reader/pdf_locator.h"

#include <QLocale>

#include <cmath>
#include <limits>

using namespace wren;


namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

class PdfLocatorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void encodes_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<std::vector<PdfRect>>("rects");
        QTest::addColumn<QString>("expected");

        QTest::newRow("page 12") << 12 << std::vector<PdfRect>{} << QStringLiteral("pdf:p=12");
        // A page below 1 is raised to 1 rather than refused: 0 and -3 both write p=1.
        QTest::newRow("page 0 becomes 1") << 0 << std::vector<PdfRect>{} << QStringLiteral("pdf:p=1");
        QTest::newRow("negative page becomes 1") << -3 << std::vector<PdfRect>{} << QStringLiteral("pdf:p=1");
        // Each rect is written as left, top, right, bottom, padded to four decimals, so 0.441
        // becomes 0.4410. Commas part the values and semicolons the rects.
        QTest::newRow("two line boxes")
            << 3 << std::vector<PdfRect>{{0.102, 0.221, 0.8975, 0.2398}, {0.102, 0.2398, 0.441, 0.259}}
            << QStringLiteral("pdf:p=3&r=0.1020,0.2210,0.8975,0.2398;0.1020,0.2398,0.4410,0.2590");
        QTest::newRow("clamped to the page")
            << 5 << std::vector<PdfRect>{{-0.2, 0.5, 1.3, 0.51}} << QStringLiteral("pdf:p=5&r=0.0000,0.5000,1.0000,0.5100");
        QTest::newRow("page 0 with a rect") << 0 << std::vector<PdfRect>{{0.5, 0.5, 1, 1}}
                                            << QStringLiteral("pdf:p=1&r=0.5000,0.5000,1.0000,1.0000");
        // A rect without area is still written, though parseRects drops such a piece, so a round
        // trip can return fewer rects than went in.
        QTest::newRow("empty rect kept, order kept")
            << 2 << std::vector<PdfRect>{{0.3, 0.3, 0.3, 0.3}, {0.1, 0.1, 0.2, 0.2}}
            << QStringLiteral("pdf:p=2&r=0.3000,0.3000,0.3000,0.3000;0.1000,0.1000,0.2000,0.2000");
        // -0.00001 clamps to zero and 0.00004 rounds down to it. A sign left on -0.0 would print
        // as -0.0000 and give one position two spellings.
        QTest::newRow("negative zero and tiny negatives write 0.0000")
            << 1 << std::vector<PdfRect>{{-0.0, -0.00001, 0.00004, 0.5}}
            << QStringLiteral("pdf:p=1&r=0.0000,0.0000,0.0000,0.5000");
        // NaN has no side to clamp to, so the table fixes it: it becomes 0, as -inf does, while
        // +inf becomes 1.
        QTest::newRow("non-finite values clamp")
            << 1 << std::vector<PdfRect>{{kNaN, -kInf, kInf, 0.25}} << QStringLiteral("pdf:p=1&r=0.0000,0.0000,1.0000,0.2500");
    }

    void encodes()
    {
        QFETCH(int, page);
        QFETCH(std::vector<PdfRect>, rects);
        QFETCH(QString, expected);
        QCOMPARE(PdfLocator::encodeHighlight(page, rects), expected);
        // Without rects both encoders must give the same text, so a highlight with no boxes reads
        // like a plain page position.
        if (rects.empty()) {
            QCOMPARE(PdfLocator::encodePage(page), expected);
        }
    }

    void writesPointWhateverTheLocale()
    {
        const QLocale previous;
        // The default locale holds for the whole process. German would turn 1234 into 1.234 and
        // 0.5 into 0,5 if the encoder followed it.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString encoded = PdfLocator::encodeHighlight(1234, {{0.5, 0.25, 0.75, 1}});
        // Restored before the check, since a failing QCOMPARE returns at once and would leave
        // German set for later tests.
        QLocale::setDefault(previous);
        QCOMPARE(encoded, QStringLiteral("pdf:p=1234&r=0.5000,0.2500,0.7500,1.0000"));
    }

    void parsesPage_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<int>>("expected");

        QTest::newRow("page form") << QStringLiteral("pdf:p=7") << std::optional<int>(7);
        QTest::newRow("highlight form") << QStringLiteral("pdf:p=7&r=0.1,0.1,0.2,0.2") << std::optional<int>(7);
        // Parsing doesn't mend the page as encoding does: 0 and -2 give no value, not page 1.
        QTest::newRow("page 0") << QStringLiteral("pdf:p=0") << std::optional<int>();
        QTest::newRow("negative") << QStringLiteral("pdf:p=-2") << std::optional<int>();
        QTest::newRow("letters") << QStringLiteral("pdf:p=abc") << std::optional<int>();
        QTest::newRow("empty page part") << QStringLiteral("pdf:p=&r=0.1,0.1,0.2,0.2") << std::optional<int>();
        QTest::newRow("decimal") << QStringLiteral("pdf:p=1.5") << std::optional<int>();
        // Beyond the range of a 32-bit int, so it must give no value instead of a wrapped number.
        QTest::newRow("too large") << QStringLiteral("pdf:p=99999999999") << std::optional<int>();
        QTest::newRow("epub cfi") << QStringLiteral("epubcfi(/6/4!/4/2/1:0)") << std::optional<int>();
        QTest::newRow("empty") << QString() << std::optional<int>();
    }

    void parsesPage()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<int>, expected);
        QCOMPARE(PdfLocator::parsePage(text), expected);
    }

    void parsesRects_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::vector<PdfRect>>("expected");

        QTest::newRow("page form") << QStringLiteral("pdf:p=7") << std::vector<PdfRect>{};
        QTest::newRow("nothing after separator") << QStringLiteral("pdf:p=7&r=") << std::vector<PdfRect>{};
        // The &r= part is there, but text that doesn't start as a PDF position yields nothing.
        QTest::newRow("foreign text") << QStringLiteral("epubcfi(/6/4&r=0.1,0.1,0.2,0.2)") << std::vector<PdfRect>{};
        QTest::newRow("no width, three values")
            << QStringLiteral("pdf:p=7&r=0.5,0.1,0.5,0.2;0.1,0.1,0.3") << std::vector<PdfRect>{};
        QTest::newRow("clamps after the emptiness test")
            << QStringLiteral("pdf:p=7&r=-0.5,0.1,0.2,0.2") << std::vector<PdfRect>{{0, 0.1, 0.2, 0.2}};
        // The rects are read even when the page isn't: parsePage finds no value in a page part
        // made of letters.
        QTest::newRow("unreadable page part")
            << QStringLiteral("pdf:p=x&r=0.1,0.1,0.2,0.2") << std::vector<PdfRect>{{0.1, 0.1, 0.2, 0.2}};
        // The second piece isn't numeric and the fourth has left 0.3 past right 0.2. Each is
        // skipped alone, without giving up the rest.
        QTest::newRow("keeps readable pieces in order")
            << QStringLiteral("pdf:p=2&r=0.5,0.5,0.6,0.6;a,b,c,d;0.1,0.1,0.2,0.2;0.3,0.4,0.2,0.5")
            << std::vector<PdfRect>{{0.5, 0.5, 0.6, 0.6}, {0.1, 0.1, 0.2, 0.2}};
        QTest::newRow("inf and nan rejected")
            << QStringLiteral("pdf:p=1&r=0.1,0.1,inf,0.2;nan,0.1,0.2,0.2;0.1,-inf,0.2,0.2;0.1,0.1,0.2,Infinity")
            << std::vector<PdfRect>{};
        QTest::newRow("exponent form") << QStringLiteral("pdf:p=1&r=1e-1,0.1,2e-1,0.2")
                                       << std::vector<PdfRect>{{0.1, 0.1, 0.2, 0.2}};
        // With decimal commas one rect falls apart into eight values instead of four, so it is
        // dropped.
        QTest::newRow("comma decimals rejected") << QStringLiteral("pdf:p=1&r=0,1,0,1,0,2,0,2") << std::vector<PdfRect>{};
    }

    void parsesRects()
    {
        QFETCH(QString, text);
        QFETCH(std::vector<PdfRect>, expected);
        QCOMPARE(PdfLocator::parseRects(text), expected);
    }

    void roundTripsWithinFourDecimals()
    {
        const std::vector<PdfRect> rects{{0.12344, 0.5, 0.98765, 0.51}, {0, 0.9999, 1, 1}};
        const auto parsed = PdfLocator::parseRects(PdfLocator::encodeHighlight(9, rects));
        // Checked before the loop, which indexes parsed by the size of rects.
        QCOMPARE(parsed.size(), rects.size());
        for (std::size_t i = 0; i < rects.size(); ++i) {
            // Four decimals can be off by half of the last place: 0.12344 is written as 0.1234, an
            // error of 0.00004.
            QVERIFY(std::abs(parsed[i].left - rects[i].left) <= 0.00005);
            QVERIFY(std::abs(parsed[i].right - rects[i].right) <= 0.00005);
        }
        QCOMPARE(PdfLocator::parsePage(PdfLocator::encodeHighlight(9, rects)), std::optional<int>(9));
    }
};

// The moc include that follows is needed because a Q_OBJECT class declared in a source file must
// have its meta-object code compiled with it.
WRENLY_TEST(PdfLocatorTest)
#include "pdf_locator_test.moc"
