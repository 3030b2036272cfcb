/*
 * Drives the intake of a new book at three levels: quick checks of a file's signature, the EPUB
 * and PDF parsers, and extraction through the repository, which puts the cover on disk. For the
 * table-driven cases Qt Test first runs the function ending in _data, then its partner once per
 * row, and QFETCH finds a column by its exact name. Files for the parsers go into one temporary
 * folder of the test object, while a LibrarySandbox made inside a test supplies the PDF engine,
 * the repository and the data folder. Coroutines are run to their end with QCoro::waitFor before
 * anything is checked.
 */
#include "test_registry.h"

#include "library_fixtures.h"

#include "features/library/book_intake_error.h"
#include "features/library/epub_metadata_parser.h"
#include "features/library/pdf_metadata_parser.h"
#include "../pdf/pdf_fixtures.h"

#include <QDir>
#include <QImage>

using namespace wren;
using namespace wren::testing;

class BookIntakeTest : public QObject
{
    Q_OBJECT
private:
    QString path(const QString &name) { return m_dir.filePath(name); }

    // The folder lives as long as the test object, so tests and rows share it. A name that comes
    // back, such as x.epub, is written anew before it is read.
    QTemporaryDir m_dir;

private Q_SLOTS:
    void epubCheckLooksAtMagicThenContainer_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("magic");
        QTest::newRow("three bytes") << QByteArray("PK\x03", 3) << false;
        // Four matching bytes are enough for the magic test. The row before stops one byte short,
        // and the row after differs in the third byte, which is byte 2 counted from zero.
        QTest::newRow("zip signature only") << QByteArray("PK\x03\x04", 4) << true;
        QTest::newRow("byte 2 is 1") << QByteArray("PK\x01\x04rest", 8) << false;
        QTest::newRow("pdf") << QByteArray("%PDF-1.7\n") << false;
    }

    void epubCheckLooksAtMagicThenContainer()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, magic);
        QCOMPARE(EpubMetadataParser::hasEpubMagic(bytes), magic);
        writeFile(path(QStringLiteral("x.epub")), bytes);
        // None of the rows is a readable archive, so the full check refuses even the one whose
        // magic matches.
        QVERIFY(!EpubMetadataParser::isValidEpubFile(path(QStringLiteral("x.epub"))));
    }

    void epubCheckNeedsTheContainerEntry()
    {
        writeEpub(path(QStringLiteral("ok.epub")), packageXml(QStringLiteral("书"), {}, {}));
        QVERIFY(EpubMetadataParser::isValidEpubFile(path(QStringLiteral("ok.epub"))));
        // This is a real archive and passes as a ZIP, but it lacks the container entry, which is
        // what separates an EPUB from other ZIP files.
        writeZip(path(QStringLiteral("plain.zip")), {{QStringLiteral("a.txt"), "a"}});
        QVERIFY(!EpubMetadataParser::isValidEpubFile(path(QStringLiteral("plain.zip"))));
        // A file that does not exist gives false, not an exception.
        QVERIFY(!EpubMetadataParser::isValidEpubFile(path(QStringLiteral("missing.epub"))));
    }

    void pdfCheckFindsTheSignatureInTheFirstKilobyte_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("four bytes") << QByteArray("%PDF") << false;
        // The signature may follow leading bytes: at offset 600 it lies within the first 1024 and
        // counts, at offset 1100 in the next row it lies beyond them and does not.
        QTest::newRow("at 600") << QByteArray(600, ' ') + "%PDF-1.4" << true;
        QTest::newRow("after 1024") << QByteArray(1100, ' ') + "%PDF-1.4" << false;
    }

    void pdfCheckFindsTheSignatureInTheFirstKilobyte()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        writeFile(path(QStringLiteral("x.pdf")), bytes);
        QCOMPARE(PdfMetadataParser::isValidPdfFile(path(QStringLiteral("x.pdf"))), valid);
    }

    void epubMetadataForEachPackageForm_data()
    {
        QTest::addColumn<QString>("packagePath");
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<QString>("coverEntry");
        QTest::addColumn<QString>("expectedCover");
        QTest::newRow("properties before href")
            << QStringLiteral("OEBPS/content.opf")
            << QStringLiteral("<item id='c' properties=\"cover-image\" href=\"images/c.jpg\"/>")
            << QStringLiteral("OEBPS/images/c.jpg") << QStringLiteral("OEBPS/images/c.jpg");
        QTest::newRow("href before properties")
            << QStringLiteral("OEBPS/content.opf")
            << QStringLiteral("<item href=\"images/c.jpg\" id='c' properties=\"cover-image\"/>")
            << QStringLiteral("OEBPS/images/c.jpg") << QStringLiteral("OEBPS/images/c.jpg");
        // The cover is named indirectly: the meta element gives an id, and the item with that id
        // gives the href. The plus must match literally, although it is an operator in a regular
        // expression, and the item x.jpg that comes first must not be taken.
        QTest::newRow("meta cover id with a plus")
            << QStringLiteral("content.opf")
            << QStringLiteral("<meta name=\"cover\" content=\"img+1\"/><item id=\"x\" href=\"x.jpg\"/>"
                              "<item href=\"pic.png\" id=\"img+1\"/>")
            << QStringLiteral("pic.png") << QStringLiteral("pic.png");
        QTest::newRow("named cover file")
            << QStringLiteral("OEBPS/content.opf") << QStringLiteral("<item id='a' href=\"art/MyCover.webp\"/>")
            << QStringLiteral("OEBPS/art/MyCover.webp") << QStringLiteral("OEBPS/art/MyCover.webp");
        // References count from the folder of the package document, so OEBPS/text plus
        // ../images/cover.jpg becomes OEBPS/images/cover.jpg before the archive is searched.
        QTest::newRow("reference climbs out of the package folder")
            << QStringLiteral("OEBPS/text/content.opf")
            << QStringLiteral("<item properties=\"cover-image\" href=\"../images/cover.jpg\"/>")
            << QStringLiteral("OEBPS/images/cover.jpg") << QStringLiteral("OEBPS/images/cover.jpg");
        // The resolved path OEBPS/img/c1.jpg is not in the archive, so the match falls back to the
        // last segment, c1.jpg, and finds it in another folder.
        QTest::newRow("same last segment in another folder")
            << QStringLiteral("OEBPS/content.opf") << QStringLiteral("<item properties=\"cover-image\" href=\"img/c1.jpg\"/>")
            << QStringLiteral("other/c1.jpg") << QStringLiteral("other/c1.jpg");
        QTest::newRow("no cover") << QStringLiteral("OEBPS/content.opf") << QString() << QString() << QString();
    }

    void epubMetadataForEachPackageForm()
    {
        QFETCH(QString, packagePath);
        QFETCH(QString, manifest);
        QFETCH(QString, coverEntry);
        QFETCH(QString, expectedCover);
        // The decoy is in the archive for every row. In the row without a cover it proves that an
        // image nobody refers to is not picked up as one.
        ZipEntries extra{{QStringLiteral("decoy.jpg"), fakeImage(QStringLiteral("decoy"))}};
        if (!coverEntry.isEmpty()) {
            extra.emplace_back(coverEntry, fakeImage(coverEntry));
        }
        const QString file = path(QStringLiteral("case.epub"));
        writeEpub(file, packageXml(QStringLiteral("  菜根谭  "), QStringLiteral("洪应明"), manifest), extra, packagePath);
        const EpubMetadata metadata = QCoro::waitFor(EpubMetadataParser::parse(file));
        QCOMPARE(metadata.title, std::optional<QString>(QStringLiteral("菜根谭")));
        QCOMPARE(metadata.author, std::optional<QString>(QStringLiteral("洪应明")));
        if (expectedCover.isEmpty()) {
            QVERIFY(!metadata.coverBytes);
        } else {
            // The fallback to an empty array turns a missing cover into a failed comparison
            // instead of a read of an empty optional.
            QCOMPARE(metadata.coverBytes.value_or(QByteArray()), fakeImage(expectedCover));
        }
    }

    void epubWithoutTitleHasNoTitle()
    {
        const QString file = path(QStringLiteral("untitled.epub"));
        writeEpub(file, packageXml({}, {}, {}));
        const EpubMetadata metadata = QCoro::waitFor(EpubMetadataParser::parse(file));
        // Absent values come back as empty optionals, so a caller can tell "not given" apart from
        // a text.
        QVERIFY(!metadata.title);
        QVERIFY(!metadata.author);
    }

    // A few kilobytes that inflate past the caps must not fill the memory: a
    // package document fails the book with a clear error, a cover only goes.
    void oversizedEntriesStopAtTheirCaps_data()
    {
        QTest::addColumn<bool>("bombInPackage");
        QTest::newRow("cover") << false;
        QTest::newRow("package document") << true;
    }

    void oversizedEntriesStopAtTheirCaps()
    {
        QFETCH(bool, bombInPackage);
        const QString file = path(QStringLiteral("bomb.epub"));
        QByteArray opf = packageXml(QStringLiteral("炸弹"), {}, QStringLiteral("<item properties=\"cover-image\" href=\"c.jpg\"/>"));
        // Equal bytes compress to almost nothing, so the archive stays small while the inflated
        // entry is 1024 bytes over the cover cap.
        const QByteArray huge(int(EpubMetadataParser::kCoverCap) + 1024, '\0');
        if (bombInPackage) {
            // The document already has some length, so adding a full cap of spaces takes it over
            // the limit. The cover is small in this row, which leaves the package document as the
            // one entry that is too large.
            opf += QByteArray(int(EpubMetadataParser::kPackageCap), ' ');
        }
        writeEpub(file, opf, {{QStringLiteral("OEBPS/c.jpg"), bombInPackage ? fakeImage(QStringLiteral("c")) : huge}});
        if (bombInPackage) {
            try {
                // The parser is called directly here, without a coroutine around it, and QFAIL is
                // reached just when no exception came.
                EpubMetadataParser::read(file);
                QFAIL("an oversized entry was read");
            } catch (const BookIntakeError &error) {
                QVERIFY2(QString::fromUtf8(error.what()).contains(QStringLiteral("过大")), error.what());
            }
        } else {
            const EpubMetadata metadata = EpubMetadataParser::read(file);
            QCOMPARE(metadata.title, std::optional<QString>(QStringLiteral("炸弹")));
            QVERIFY(!metadata.coverBytes);
        }
    }

    void cleanTitle_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("expected");
        const QString cjk130 = QString(130, QChar(0x4E66));
        QTest::newRow("blank") << QStringLiteral("   ") << QStringLiteral("untitled.epub");
        QTest::newRow("what file names cannot hold stays") << QStringLiteral("a:b?c*\"|") << QStringLiteral("a:b?c*\"|");
        QTest::newRow("slashes stay") << QStringLiteral("TCP/IP详解 卷1：协议") << QStringLiteral("TCP/IP详解 卷1：协议");
        // Angle brackets become underscores while quotes, colons and slashes stay, so a title
        // cannot be read as markup where it is shown.
        QTest::newRow("markup brackets") << QStringLiteral("<img src=\"file:///etc/x.png\">")
                                         << QStringLiteral("_img src=\"file:///etc/x.png\"_");
        QTest::newRow("white space runs") << QStringLiteral(" a  \u3000 b\n\tc ") << QStringLiteral("a b c");
        QTest::newRow("control character") << QStringLiteral("a\u0001b") << QStringLiteral("a_b");
        QTest::newRow("130 cjk without dot") << cjk130 << cjk130.left(120);
        const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units
        // The emoji fills units 119 and 120, counted from zero. A plain cut at 120 would keep the
        // first half of the pair, so the whole character goes and 119 units remain.
        QTest::newRow("cut inside a pair") << QString(119, QChar(0x4E66)) + face + QString(20, QChar(0x4E66))
                                           << QString(119, QChar(0x4E66));
        // The suffix survives the cut: of 125 + 5 = 130 characters, 115 + 5 = 120 are left.
        QTest::newRow("130 with .epub") << QString(125, QLatin1Char('x')) + QStringLiteral(".epub")
                                        << QString(115, QLatin1Char('x')) + QStringLiteral(".epub");
    }

    void cleanTitle()
    {
        QFETCH(QString, input);
        QFETCH(QString, expected);
        QCOMPARE(EpubMetadataParser::cleanTitle(input), expected);
    }

    void thumbnailSize_data()
    {
        QTest::addColumn<QSizeF>("page");
        QTest::addColumn<QSize>("pixels");
        QTest::newRow("portrait") << QSizeF(600, 800) << QSize(480, 640);
        // The width is 480 in each sized row and the height follows the page, within limits: 6000
        // * 480 / 600 = 4800 is lowered to 1080, and in the next row 100 * 480 / 800 = 60 is
        // raised to 160.
        QTest::newRow("very tall") << QSizeF(600, 6000) << QSize(480, 1080);
        QTest::newRow("very wide") << QSizeF(800, 100) << QSize(480, 160);
        // A page with a zero side gives the invalid default QSize, so there is no ratio to work
        // out.
        QTest::newRow("no size") << QSizeF(0, 100) << QSize();
    }

    void thumbnailSize()
    {
        QFETCH(QSizeF, page);
        QFETCH(QSize, pixels);
        QCOMPARE(PdfMetadataParser::thumbnailSize(page), pixels);
    }

    void pdfThumbnailIsAPngOfTheFirstPage()
    {
        LibrarySandbox sandbox;
        const QString file = path(QStringLiteral("text.pdf"));
        writeTextPdf(file);
        const PdfMetadata metadata = QCoro::waitFor(PdfMetadataParser::parse(file, sandbox.pdfEngine, *sandbox.pdfFonts));
        QCOMPARE(metadata.pageCount, 2);
        QVERIFY(metadata.thumbnailBytes);
        QVERIFY(metadata.thumbnailBytes->startsWith("\x89PNG"));
        const QImage image = QImage::fromData(*metadata.thumbnailBytes, "PNG");
        QCOMPARE(image.size(), QSize(480, 640));
        // An image of the right size could still be blank; ink shows that the page was really
        // drawn.
        QVERIFY(inkPixels(image) > 0);
        // The header is enough for the signature check, but the rest cannot be opened. The parser
        // then reports zero pages and no thumbnail instead of throwing.
        writeFile(path(QStringLiteral("broken.pdf")), "%PDF-1.4 garbage");
        const PdfMetadata broken = QCoro::waitFor(PdfMetadataParser::parse(path(QStringLiteral("broken.pdf")),
                                                                           sandbox.pdfEngine, *sandbox.pdfFonts));
        QCOMPARE(broken.pageCount, 0);
        QVERIFY(!broken.thumbnailBytes);
    }

    void extractionWritesTheCoverUnderItsBookId()
    {
        LibrarySandbox sandbox;
        const QString epub = sandbox.sourcePath(QStringLiteral("a.epub"));
        writeEpub(epub, packageXml(QStringLiteral("书"), QStringLiteral("人"), QStringLiteral("<item properties=\"cover-image\" href=\"c.png\"/>")),
                  {{QStringLiteral("OEBPS/c.png"), fakeImage(QStringLiteral("png"))}});
        const ExtractedBookInfo info = QCoro::waitFor(sandbox.repository().extractInfo(QStringLiteral("42"), epub));
        const QString expected = QDir(sandbox.dataDirectory()).filePath(QStringLiteral("covers/42.jpg"));
        QCOMPARE(info.coverPath, std::optional<QString>(expected));
        QFile cover(expected);
        QVERIFY(cover.open(QIODevice::ReadOnly));
        // The bytes are stored as they were in the archive, and the name ends in .jpg although the
        // entry was a PNG. The rendered page of a PDF is stored as .png, as the second half shows.
        QCOMPARE(cover.readAll(), fakeImage(QStringLiteral("png")));

        const QString pdf = sandbox.sourcePath(QStringLiteral("b.pdf"));
        writeTextPdf(pdf);
        const ExtractedBookInfo pdfInfo = QCoro::waitFor(sandbox.repository().extractInfo(QStringLiteral("43"), pdf));
        QCOMPARE(pdfInfo.coverPath, std::optional<QString>(QDir(sandbox.dataDirectory()).filePath(QStringLiteral("covers/43.png"))));
        QVERIFY(!pdfInfo.title);
    }

    void extractionOfADamagedFileWarnsOnce()
    {
        LibrarySandbox sandbox;
        LogCapture log(&sandbox.clock);
        const QString file = sandbox.sourcePath(QStringLiteral("damaged.epub"));
        // The magic is right and the archive is not, so the failure comes from the parser.
        // Extraction swallows it, returns empty fields and leaves one log entry.
        writeFile(file, QByteArray("PK\x03\x04", 4) + QByteArray(100, 'x'));
        const ExtractedBookInfo info = QCoro::waitFor(sandbox.repository().extractInfo(QStringLiteral("1"), file));
        QVERIFY(!info.title && !info.author && !info.coverPath);
        int warnings = 0;
        for (const morvik::OrderedJson &entry : log.entries()) {
            warnings += morvik::jsonText(entry, "message").startsWith(QStringLiteral("metadata parse failed for ")) ? 1 : 0;
        }
        QCOMPARE(warnings, 1);
    }

    // Ids come from stored or synced JSON; one that climbs out of "covers" writes nothing.
    void unsafeBookIdWritesNoCover()
    {
        LibrarySandbox sandbox;
        const QString epub = sandbox.sourcePath(QStringLiteral("a.epub"));
        writeEpub(epub, packageXml(QStringLiteral("书"), {}, QStringLiteral("<item properties=\"cover-image\" href=\"c.jpg\"/>")),
                  {{QStringLiteral("OEBPS/c.jpg"), fakeImage(QStringLiteral("c"))}});
        const ExtractedBookInfo info = QCoro::waitFor(sandbox.repository().extractInfo(QStringLiteral("../../evil"), epub));
        QVERIFY(!info.coverPath);
        // From the covers folder, ../../evil leads to one level above the data folder, so this is
        // where the file would have landed.
        QVERIFY(!QFileInfo::exists(QDir(sandbox.dataDirectory()).filePath(QStringLiteral("../evil.jpg"))));
    }
};

// The moc output is included below because a Q_OBJECT class declared in a .cpp file needs it in
// the same translation unit.
WRENLY_TEST(BookIntakeTest)
#include "book_intake_test.moc"
