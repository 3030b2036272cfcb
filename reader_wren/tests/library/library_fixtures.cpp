/*
 * Makes the inputs and the surroundings of the library tests: archives built from strings, book
 * records, folder listings and a sandbox with storage, database and highlights over one data root.
 * writeEpub puts the container, the package document and the extra entries in order and hands them
 * to writeZip. LibrarySandbox owns the long-lived parts and passes them to repositories through
 * context().
 */
#include "library_fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <quazip.h>
#include <quazipfile.h>

namespace wren::testing {

// A failed check in here is recorded and leaves this function only; the calling test goes on with
// whatever was written so far.
void writeZip(const QString &path, const ZipEntries &entries)
{
    QuaZip zip(path);
    QVERIFY2(zip.open(QuaZip::mdCreate), "cannot create zip");
    for (const auto &[name, bytes] : entries) {
        QuaZipFile file(&zip);
        QVERIFY(file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
    }
    // Closing writes the archive's directory, so it comes after the last entry is closed.
    zip.close();
}

QByteArray containerXml(const QString &packagePath)
{
    return QStringLiteral("<?xml version='1.0'?><container version='1.0' "
                          "xmlns='urn:oasis:names:tc:opendocument:xmlns:container'><rootfiles>"
                          "<rootfile full-path=\"%1\" media-type=\"application/oebps-package+xml\"/>"
                          "</rootfiles></container>")
        .arg(packagePath)
        .toUtf8();
}

// Title, author and manifest go in as they stand, which lets a caller pass markup; plain text must
// already be escaped for XML.
QByteArray packageXml(const QString &title, const QString &author, const QString &manifest)
{
    QString metadata;
    if (!title.isEmpty()) {
        metadata += QStringLiteral("<dc:title id='t'>%1</dc:title>").arg(title);
    }
    if (!author.isEmpty()) {
        metadata += QStringLiteral("<dc:creator>%1</dc:creator>").arg(author);
    }
    // Both texts go in with one arg() call. With chained calls a title holding "%2" would be taken
    // for the manifest's place.
    return QStringLiteral("<?xml version='1.0' encoding='utf-8'?><package version='3.0' "
                          "xmlns='http://www.idpf.org/2007/opf'><metadata "
                          "xmlns:dc='http://purl.org/dc/elements/1.1/'>%1</metadata><manifest>%2</manifest>"
                          "<spine/></package>")
        .arg(metadata, manifest)
        .toUtf8();
}

void writeEpub(const QString &path, const QByteArray &opf, const ZipEntries &extra, const QString &packagePath)
{
    // The mimetype entry comes first, as the EPUB container format asks.
    ZipEntries entries{{QStringLiteral("mimetype"), QByteArrayLiteral("application/epub+zip")},
                       {QStringLiteral("META-INF/container.xml"), containerXml(packagePath)},
                       {packagePath, opf}};
    entries.insert(entries.end(), extra.begin(), extra.end());
    writeZip(path, entries);
}

QByteArray fakeImage(const QString &tag)
{
    return QByteArray("\xFF\xD8\xFF\xE0", 4) + tag.toUtf8();
}

Book storedBook(const QString &id, const QDateTime &addedAt, const QString &filePath)
{
    Book book;
    book.id = id;
    book.title = QStringLiteral("书") + id;
    book.filePath = filePath;
    book.addedAt = addedAt;
    return book;
}

QStringList entriesUnder(const QString &folder)
{
    QStringList found;
    // System brings in pipes and dangling links and Hidden the dot files; without them such
    // leftovers would go unnoticed.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        found.append(QDir(folder).relativeFilePath(it.next()));
    }
    // The iterator promises no order, and callers compare whole lists.
    found.sort();
    return found;
}

// m_data is declared after the public members, so those that need its folders are made in the
// body, once it exists. The storage comes after the preferences it is built on.
LibrarySandbox::LibrarySandbox(const QString &root)
    : m_data(root)
{
    preferences = std::make_unique<morvik::Preferences>(QDir(folders().appSupport()).filePath(QStringLiteral("prefs.json")));
    storage = std::make_unique<BooksStorage>(*preferences, clock);
    database = m_data.openDatabase();
    highlights = std::make_unique<HighlightRepository>(*database, clock);
    pdfFonts = std::make_unique<PdfCjkFontManager>(folders());
}

LibrarySandbox::~LibrarySandbox()
{
    // Runs before the members are destroyed, so a cover repair still under way can finish with the
    // storage in place. The wait handles events and fails the test when it times out.
    QTRY_VERIFY(!BookRepository::coverRepairRunning());
}

LibraryContext LibrarySandbox::context()
{
    return LibraryContext{*storage, *highlights, pdfEngine, *pdfFonts, clock, dataDirectory(), folders()};
}

QString LibrarySandbox::sourcePath(const QString &name) const
{
    const QString folder = QDir(folders().cache()).filePath(QStringLiteral("sources"));
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

} // namespace wren::testing
