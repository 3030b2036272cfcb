/*
 * Packs a container and a package document, both given as text, into an EPUB, imports it and
 * compares the resulting book with what the row expects. Qt Test calls the one test slot once for
 * each row of its _data slot, and each call works in a sandbox of its own. Most rows build the
 * package with package() and vary only its metadata; a row about the frame around it writes that
 * part out itself. A filled `refusal` turns a row round: the import must then fail, and title,
 * author and cover are not compared.
 */
#include "test_registry.h"

#include "library_fixtures.h"

#include "features/library/book_importer.h"

#include <QDir>
#include <QFile>

using namespace wren;
using namespace wren::testing;

namespace {

// Names OEBPS/content.opf, the path under which the test stores the package.
const QString kStandardContainer = QStringLiteral(
    "<?xml version=\"1.0\"?><container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
    "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/></rootfiles>"
    "</container>");

// Both texts go in with one arg() call, so a "%2" inside the metadata would stay as it is.
// Metadata and manifest are inserted unescaped: callers write markup, not plain text.
QString package(const QString &metadata, const QString &manifest = {})
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>"
                          "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\">"
                          "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">%1</metadata>"
                          "<manifest>%2</manifest><spine/></package>")
        .arg(metadata, manifest);
}

// The entity of a billion laughs, nine levels deep.
QString laughingDoctype()
{
    QString entities = QStringLiteral("<!ENTITY l0 \"哈\">");
    // Each level names the one below ten times: l1 is 10 characters long, l2 is 100 and l9 a
    // billion, from some five hundred characters of source.
    for (int level = 1; level < 10; ++level) {
        entities += QStringLiteral("<!ENTITY l%1 \"%2\">").arg(level).arg(QStringLiteral("&l%1;").arg(level - 1).repeated(10));
    }
    return QStringLiteral("<!DOCTYPE package [") + entities + QStringLiteral("]>");
}

} // namespace

// EPUBs that a package reader built on XML reads as their makers wrote them,
// each a form a tag scanner once refused or mis-read, and documents that try
// to make the reader expand entities or fetch files.
class EpubPackageReadingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void importReadsThePackageAsXml_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("opf");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("author");
        // Whether the imported book must have a cover; false means that it must have none.
        QTest::addColumn<bool>("cover");
        // Part of the expected error text; empty when the import must succeed.
        QTest::addColumn<QString>("refusal");
        // For the rows that are about the container and need an ordinary package.
        const QString plain = package(QStringLiteral("<dc:title>书</dc:title><dc:creator>作者</dc:creator>"));
        QTest::newRow("full-path in single quotes")
            << QStringLiteral("<container><rootfiles><rootfile full-path='OEBPS/content.opf'/></rootfiles></container>")
            << plain << QStringLiteral("书") << QStringLiteral("作者") << false << QString();
        QTest::newRow("white space around the equals sign")
            << QStringLiteral("<container><rootfiles><rootfile full-path = \"OEBPS/content.opf\" /></rootfiles></container>")
            << plain << QStringLiteral("书") << QStringLiteral("作者") << false << QString();
        // A named and a decimal reference: &amp; becomes "&", and &#183; the middle dot.
        QTest::newRow("character references")
            << kStandardContainer
            << package(QStringLiteral("<dc:title>傲慢与偏见 &amp; 理智与情感</dc:title><dc:creator>简&#183;奥斯汀</dc:creator>"))
            << QStringLiteral("傲慢与偏见 & 理智与情感") << QStringLiteral("简·奥斯汀") << false << QString();
        // Hexadecimal 27 is 39, the apostrophe.
        QTest::newRow("apostrophe as a hexadecimal reference")
            << kStandardContainer
            << package(QStringLiteral("<dc:title>Linux 手册</dc:title><dc:creator>O&#x27;Reilly Media</dc:creator>"))
            << QStringLiteral("Linux 手册") << QStringLiteral("O'Reilly Media") << false << QString();
        // Without a creator the author is empty, not a missing value or an error.
        QTest::newRow("title in CDATA")
            << kStandardContainer << package(QStringLiteral("<dc:title><![CDATA[围城]]></dc:title>"))
            << QStringLiteral("围城") << QString() << false << QString();
        // A search for the first <dc:title> in the raw text would find the old title inside the
        // comment.
        QTest::newRow("commented-out title first")
            << kStandardContainer
            << package(QStringLiteral("<!-- <dc:title>旧书名</dc:title> --><dc:title>新书名</dc:title>"))
            << QStringLiteral("新书名") << QString() << false << QString();
        // The slash has a meaning in paths, yet the title of the book has to keep it.
        QTest::newRow("slash in the title")
            << kStandardContainer << package(QStringLiteral("<dc:title>TCP/IP详解 卷1：协议</dc:title>"))
            << QStringLiteral("TCP/IP详解 卷1：协议") << QString() << false << QString();
        // The href is relative to the package in OEBPS, so it leads to OEBPS/c.jpg. That image is
        // in the archive of every row, but only this manifest names it: the other rows show that
        // an unnamed image does not become a cover.
        QTest::newRow("cover item in single quotes")
            << kStandardContainer
            << package(QStringLiteral("<dc:title>书</dc:title>"),
                       QStringLiteral("<item id='c' properties='cover-image' href='c.jpg' media-type='image/jpeg'/>"))
            << QStringLiteral("书") << QString() << true << QString();
        // Written out by hand because package() declares the prefix. A reader that insists on
        // namespaces would reject this document.
        QTest::newRow("undeclared dc prefix")
            << kStandardContainer
            << QStringLiteral("<package><metadata><dc:title>书</dc:title></metadata></package>")
            << QStringLiteral("书") << QString() << false << QString();
        // The references are decoded to angle brackets first, and the import then puts "_" in
        // their place; quotes, slashes and the colon stay.
        QTest::newRow("markup written as references stays text")
            << kStandardContainer
            << package(QStringLiteral("<dc:title>&lt;img src=\"file:///etc/hostname\"&gt;</dc:title>"))
            << QStringLiteral("_img src=\"file:///etc/hostname\"_") << QString() << false << QString();
        // Nothing of a document with a type declaration is read: its title
        // is the file's name, and no entity was expanded on the way.
        QTest::newRow("entities that expand a billion times")
            << kStandardContainer
            << laughingDoctype() + package(QStringLiteral("<dc:title>&l9;</dc:title>"))
            << QStringLiteral("来源") << QString() << false << QString();
        // Were the entity fetched, the title would show the content of a local file.
        QTest::newRow("external entity")
            << kStandardContainer
            << QStringLiteral("<!DOCTYPE package [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>")
                   + package(QStringLiteral("<dc:title>&x;</dc:title>"))
            << QStringLiteral("来源") << QString() << false << QString();
        // Here the declaration stands in the container, which has to lead to the package. There is
        // no falling back to the file's name: the import as a whole is refused.
        QTest::newRow("container with a type declaration")
            << QStringLiteral("<!DOCTYPE container SYSTEM \"http://example.com/c.dtd\">") + kStandardContainer << plain
            << QString() << QString() << false << QStringLiteral("EPUB 文件缺少书籍描述");
    }
    void importReadsThePackageAsXml()
    {
        QFETCH(QString, container);
        QFETCH(QString, opf);
        QFETCH(QString, title);
        QFETCH(QString, author);
        QFETCH(bool, cover);
        QFETCH(QString, refusal);
        LibrarySandbox sandbox;
        BookRepository repository = sandbox.repository();
        BookImporter importer(repository);
        // The stem of this name is the title that the rows with an unread package expect.
        const QString path = sandbox.sourcePath(QStringLiteral("来源.epub"));
        // Built entry by entry, so that the row's container goes in as it is. The mimetype entry
        // comes first, as the EPUB container format wants it.
        writeZip(path, {{QStringLiteral("mimetype"), QByteArrayLiteral("application/epub+zip")},
                        {QStringLiteral("META-INF/container.xml"), container.toUtf8()},
                        {QStringLiteral("OEBPS/content.opf"), opf.toUtf8()},
                        {QStringLiteral("OEBPS/c.jpg"), fakeImage(QStringLiteral("c"))}});
        const auto imported = runToEnd(importer.importBook(path));
        // Handled before anything else, since a refused import has no book to look at. The error
        // itself is compared, so a failure for another reason does not pass.
        if (!refusal.isEmpty()) {
            QVERIFY2(imported.error.contains(refusal), qPrintable(imported.error));
            return;
        }
        // Ends the test on a failed import, before the value is dereferenced below.
        QVERIFY2(!imported.failed(), qPrintable(imported.error));
        const Book &book = *imported.value;
        QCOMPARE(book.title, title);
        QCOMPARE(book.author, author);
        // Works both ways: a missing cover fails the test, and so does one that nobody asked for.
        QCOMPARE(book.coverPath.has_value(), cover);
        if (cover) {
            QFile file(*book.coverPath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // Byte for byte the image from the archive: the cover is stored without being encoded
            // anew.
            QCOMPARE(file.readAll(), fakeImage(QStringLiteral("c")));
        }
    }
};

WRENLY_TEST(EpubPackageReadingTest)
#include "epub_package_reading_test.moc"
