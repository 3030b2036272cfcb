#include "test_registry.h"

#include "features/library/widgets/book_cover.h"

#include <QImage>
#include <QTemporaryDir>

using namespace wren;

class BookCoverTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Expected values computed independently with 64-bit wrapping; the long
    // titles go negative on the way, so the negation and the modulo count.
    void hashPicksPaletteColour_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<qint64>("hash");
        QTest::addColumn<int>("index");
        QTest::newRow("abc") << QStringLiteral("abc") << qint64(96354) << 2;
        QTest::newRow("empty") << QString() << qint64(0) << 0;
        QTest::newRow("chinese") << QStringLiteral("红楼梦") << qint64(32017612) << 4;
        QTest::newRow("emoji as two units") << QStringLiteral("😀") << qint64(1772899) << 3;
        QTest::newRow("wraps negative")
            << QStringLiteral("三体：地球往事三部曲之一") << qint64(8979701671555010342) << 6;
        QTest::newRow("wraps negative, latin")
            << QStringLiteral("The quick brown fox jumps over the lazy dog") << qint64(157985669603599021) << 5;
    }
    void hashPicksPaletteColour()
    {
        QFETCH(QString, key);
        QFETCH(qint64, hash);
        QFETCH(int, index);
        QCOMPARE(bookCoverHash(key), hash);
        QCOMPARE(bookCoverColorIndex(key), index);
    }

    void paletteAndKey()
    {
        const QStringList expected{QStringLiteral("#2c3e50"), QStringLiteral("#34495e"), QStringLiteral("#4a6572"),
                                   QStringLiteral("#2f4f4f"), QStringLiteral("#5d4037"), QStringLiteral("#4e342e"),
                                   QStringLiteral("#6a1b9a"), QStringLiteral("#37474f")};
        for (size_t i = 0; i < bookCoverPalette().size(); ++i) {
            QCOMPARE(bookCoverPalette()[i].name(), expected[qsizetype(i)]);
        }
        // An empty title takes the colour its id would give as a title.
        const QVariantMap untitled{{QStringLiteral("id"), QStringLiteral("abc")}, {QStringLiteral("title"), QString()}};
        QCOMPARE(describeBookCover(untitled).color, QColor(0x4A, 0x65, 0x72));
    }

    void coverAndTagsFollowTheFiles()
    {
        QTemporaryDir dir;
        const QString bookFile = dir.filePath(QStringLiteral("b.pdf"));
        const QString coverFile = dir.filePath(QStringLiteral("c.png"));
        QImage(4, 6, QImage::Format_RGB32).save(coverFile);
        QFile(bookFile).open(QIODevice::WriteOnly);
        QVariantMap book{{QStringLiteral("id"), QStringLiteral("b")},
                         {QStringLiteral("title"), QStringLiteral("abc")},
                         {QStringLiteral("filePath"), bookFile},
                         {QStringLiteral("format"), QStringLiteral("pdf")},
                         {QStringLiteral("coverPath"), coverFile}};
        BookCoverLook look = describeBookCover(book);
        QVERIFY(look.hasCover);
        QVERIFY(!look.fileMissing);
        QVERIFY(look.isPdf);

        // Deleted files show at once: the generated cover and both tags.
        QFile::remove(coverFile);
        QFile::remove(bookFile);
        look = describeBookCover(book);
        QVERIFY(!look.hasCover);
        QVERIFY(look.fileMissing);
        QVERIFY(look.isPdf);
        book.insert(QStringLiteral("format"), QStringLiteral("epub"));
        book.insert(QStringLiteral("coverPath"), QVariant());
        QVERIFY(!describeBookCover(book).isPdf);
        QVERIFY(!describeBookCover(book).hasCover);
    }
};

WRENLY_TEST(BookCoverTest)
#include "book_cover_test.moc"
