/*
 * Builds small PDF documents and counts the dark pixels of an image. Some documents are assembled
 * by hand as bytes: object bodies go through MiniPdf in a fixed order and refer to each other by
 * literal numbers such as 5 0 R, so reordering them means renumbering the references. The others
 * are drawn with QPainter on a QPdfWriter and land in a file at the given path.
 */
#include "pdf_fixtures.h"

#include <QCryptographicHash>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <array>
#include <functional>
#include <vector>

namespace wren::testing {

namespace {

// Numbers objects 1, 2, ... in the order they are added and writes a classic
// cross-reference table, enough for the engine to read the file as it is.
class MiniPdf
{
public:
    int add(const QByteArray &body)
    {
        m_objects.push_back(body);
        return int(m_objects.size());
    }

    QByteArray build(int root, const QByteArray &trailerExtra = {}) const
    {
        QByteArray out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
        std::vector<qsizetype> offsets;
        for (std::size_t i = 0; i < m_objects.size(); ++i) {
            // Taken before the object is appended, so the offset points at its number. The header
            // is 15 bytes long, which puts object 1 at offset 15.
            offsets.push_back(out.size());
            out += QByteArray::number(qsizetype(i + 1)) + " 0 obj\n" + m_objects[i] + "\nendobj\n";
        }
        const qsizetype xref = out.size();
        // Entry 0 heads the list of free objects, so the table has one entry more than there are
        // objects: three objects give 0 4 here and /Size 4 in the trailer.
        out += "xref\n0 " + QByteArray::number(qsizetype(m_objects.size() + 1)) + "\n0000000000 65535 f \n";
        for (qsizetype offset : offsets) {
            // An entry must be exactly 20 bytes, as readers find entry n by multiplication. The
            // zero padding and the space before the newline make up that length.
            out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        }
        out += "trailer\n<< /Size " + QByteArray::number(qsizetype(m_objects.size() + 1)) + " /Root "
               + QByteArray::number(root) + " 0 R " + trailerExtra + " >>\nstartxref\n"
               + QByteArray::number(xref) + "\n%%EOF\n";
        return out;
    }

private:
    std::vector<QByteArray> m_objects;
};

QByteArray stream(const QByteArray &data)
{
    return "<< /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A document of one page: the catalog, the page tree, the page with
// `attributes`, its content stream as object 4, then `resources` as objects 5, 6, ...
QByteArray onePagePdf(const QByteArray &attributes, const QByteArray &content, const QList<QByteArray> &resources = {})
{
    MiniPdf pdf;
    const int catalog = pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    // The page tree node sets no page size, so the attributes have to bring a /MediaBox, and
    // /Resources when the content needs them.
    pdf.add("<< /Type /Page /Parent 2 0 R " + attributes + " /Contents 4 0 R >>");
    pdf.add(stream(content));
    for (const QByteArray &resource : resources) {
        pdf.add(resource);
    }
    return pdf.build(catalog);
}

// The cipher XORs the data with a key stream, so the same call encrypts and decrypts. The key must
// not be empty, since its size is a divisor below.
QByteArray rc4(const QByteArray &key, const QByteArray &data)
{
    std::array<quint8, 256> s;
    for (int i = 0; i < 256; ++i) {
        s[i] = quint8(i);
    }
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + quint8(key[i % key.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    QByteArray out(data.size(), '\0');
    for (int n = 0, i = 0, j = 0; n < data.size(); ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        out[n] = char(quint8(data[n]) ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return out;
}

// The result is 32 bytes long: a password of 4 bytes is followed by the first 28 of the padding,
// an empty one yields the padding itself, and 40 bytes are cut to 32.
QByteArray padded(const QByteArray &password)
{
    static const QByteArray padding = QByteArray::fromHex(
        "28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A");
    return (password + padding).left(32);
}

QByteArray md5(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5);
}

// Pages of `pageSize` points at 72 dots an inch, drawn by `draw` in black text of the given face.
void writePdf(const QString &path, QSizeF pageSize, const QString &family, int pixelSize,
              const std::function<void(QPdfWriter &, QPainter &)> &draw)
{
    // Declared before the painter and so destroyed after it: the painter ends the document while
    // the writer still exists.
    QPdfWriter writer(path);
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(pageSize, QPageSize::Point), QPageLayout::Portrait, QMarginsF()));
    QPainter painter(&writer);
    QFont font(family);
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    draw(writer, painter);
}

} // namespace

void writeTextPdf(const QString &path)
{
    writePdf(path, QSizeF(300, 400), QStringLiteral("DejaVu Sans"), 20, [](QPdfWriter &writer, QPainter &painter) {
        painter.drawText(QPointF(kTextLeft, kTextBaseline), QStringLiteral("Hello World"));
        painter.drawText(QPointF(kTextLeft, kTextBaseline + 40), QStringLiteral("Second line"));
        painter.fillRect(QRectF(kInkLeft, kInkTop, kInkSize, kInkSize), Qt::black);
        // A new layout takes effect with the next page, so it is set just before newPage() and the
        // first page keeps its 300 x 400 points.
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(500, 200), QPageSize::Point), QPageLayout::Portrait,
                                         QMarginsF()));
        writer.newPage();
    });
}

QByteArray chineseNonEmbeddedPdf()
{
    MiniPdf pdf;
    // The references fix the order of the calls: 3 is the outline root, 4 and 5 are the pages, 6
    // their shared content, 7 and 8 the font, 9 to 12 the outline entries and 13 the font
    // descriptor.
    const int catalog = pdf.add("<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>");
    pdf.add("<< /Type /Pages /Kids [4 0 R 5 0 R] /Count 2 >>");
    // /Count covers the visible entries of both levels: three at the top plus the child of object
    // 9, which is open because its own /Count is positive.
    pdf.add("<< /Type /Outlines /First 9 0 R /Last 12 0 R /Count 4 >>");
    const QByteArray resources = "/Resources << /Font << /F1 7 0 R >> >> /Contents 6 0 R";
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] " + resources + " >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] " + resources + " >>");
    // 中 and 文 as UCS-2 codes, drawn 60 points high.
    pdf.add(stream("BT /F1 60 Tf 30 80 Td <4E2D6587> Tj ET"));
    pdf.add("<< /Type /Font /Subtype /Type0 /BaseFont /SimSun /Encoding /UniGB-UCS2-H /DescendantFonts [8 0 R] >>");
    pdf.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /SimSun"
            " /CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >>"
            " /FontDescriptor 13 0 R /DW 1000 >>");
    // Titles are UTF-16BE with a byte order mark: 第一章, 第一节, 第二章, 附录.
    pdf.add("<< /Title <FEFF7B2C4E007AE0> /Parent 3 0 R /Next 11 0 R /Dest [4 0 R /Fit]"
            " /First 10 0 R /Last 10 0 R /Count 1 >>");
    pdf.add("<< /Title <FEFF7B2C4E008282> /Parent 9 0 R /Dest [5 0 R /Fit] >>");
    pdf.add("<< /Title <FEFF7B2C4E8C7AE0> /Parent 3 0 R /Prev 9 0 R /Next 12 0 R /Dest [5 0 R /Fit] >>");
    pdf.add("<< /Title <FEFF96445F55> /Parent 3 0 R /Prev 11 0 R >>");
    pdf.add("<< /Type /FontDescriptor /FontName /SimSun /Flags 6 /FontBBox [0 -141 1000 859]"
            " /ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 700 /StemV 80 >>");
    return pdf.build(catalog);
}

QByteArray rotatedPagePdf()
{
    // PDF y runs upward, so y 150 to 200 touches the top of the unturned page. Once turned, the
    // page shows as 200 x 300 with the square in its top-right corner.
    return onePagePdf("/MediaBox [0 0 300 200] /Rotate 90", "0 0 0 rg 0 150 50 50 re f");
}

QByteArray rotatedTextPdf()
{
    return onePagePdf("/MediaBox [0 0 300 200] /Rotate 90 /Resources << /Font << /F1 5 0 R >> >>",
                      "BT /F1 30 Tf 40 100 Td (ABC) Tj ET", {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
}

void writeTwoColumnPdf(const QString &path)
{
    writePdf(path, QSizeF(600, 400), QStringLiteral("DejaVu Sans"), 16, [](QPdfWriter &, QPainter &painter) {
        painter.drawText(QPointF(40, 60), QStringLiteral("Left one"));
        painter.drawText(QPointF(340, 60), QStringLiteral("Right one"));
        painter.drawText(QPointF(40, 80), QStringLiteral("Left two"));
        painter.drawText(QPointF(340, 80), QStringLiteral("Right two"));
    });
}

void writeChinesePdf(const QString &path, const QStringList &pageTexts)
{
    writePdf(path, QPageSize::sizePoints(QPageSize::A4), QStringLiteral("LXGW WenKai"), 16,
             [&pageTexts](QPdfWriter &writer, QPainter &painter) {
                 // The writer opens the first page itself, so newPage() is needed only from the
                 // second text on. Text drawn at a point is not wrapped: 30 full-width characters
                 // of 16 points end at x 540, within A4.
                 for (qsizetype i = 0; i < pageTexts.size(); ++i) {
                     if (i > 0) {
                         writer.newPage();
                     }
                     painter.drawText(QPointF(60, 100), pageTexts[i]);
                 }
             });
}

QByteArray astralTextPdf()
{
    // Code 0002 maps to the surrogate pair D835 DC00, so three glyphs yield four UTF-16 units, and
    // glyph indexes and text offsets part after the second glyph.
    const QByteArray toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                                 "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                                 "/CMapName /Adobe-Identity-UCS def /CMapType 2 def\n"
                                 "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                                 "3 beginbfchar <0001> <0041> <0002> <D835DC00> <0003> <0042> endbfchar\n"
                                 "endcmap CMapName currentdict /CMap defineresource pop end end";
    return onePagePdf("/MediaBox [0 0 300 200] /Resources << /Font << /F1 5 0 R >> >>",
                      "BT /F1 40 Tf 30 100 Td <000100020003> Tj ET",
                      {"<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H"
                       " /DescendantFonts [6 0 R] /ToUnicode 7 0 R >>",
                       "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica"
                       " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 1000 >>",
                       stream(toUnicode)});
}

// The division rounds down, so one byte is added for a side that is no multiple of 8: side 10 gets
// 2 bytes, 16 bits for 10 rows. Side 8000 takes 1001 bytes for 64 million pixels.
QByteArray hugeImagePdf(int side)
{
    // CCITT group 4 codes a white row that repeats the row above as a single
    // bit: the whole image is side / 8 bytes, yet drawing it touches side² pixels.
    const QByteArray rows(side / 8 + 1, '\xFF');
    const QByteArray size = QByteArray::number(side);
    const QByteArray image = "<< /Type /XObject /Subtype /Image /Width " + size + " /Height " + size
                             + " /ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode"
                               " /DecodeParms << /K -1 /Columns " + size + " /Rows " + size + " >> /Length "
                             + QByteArray::number(rows.size()) + " >>\nstream\n" + rows + "\nendstream";
    return onePagePdf("/MediaBox [0 0 600 800] /Resources << /XObject << /Im1 5 0 R >> >>",
                      "q 500 0 0 700 50 50 cm /Im1 Do Q", {image});
}

QByteArray encryptedPdf(const QByteArray &userPassword)
{
    const QByteArray ownerPassword = "owner-" + userPassword;
    const QByteArray id = QByteArray::fromHex("0123456789ABCDEF0123456789ABCDEF");
    const QByteArray permissions = QByteArray::fromHex("FCFFFFFF"); // -4, little-endian
    // Has to come before the key, which hashes it. Decrypting it with the owner password gives
    // back the padded user password.
    const QByteArray owner = rc4(md5(padded(ownerPassword)).left(5), padded(userPassword));
    // A reader repeats this hash from /O, /P and the first /ID string, so the order and values
    // must match what is written below; another id or /P would give another key.
    const QByteArray key = md5(padded(userPassword) + owner + permissions + id).left(5);
    // A reader encrypts the padding with its own key and compares the result with /U to tell
    // whether the password fits.
    const QByteArray user = rc4(key, padded({}));

    // No strings or streams outside the encryption dictionary, so nothing else needs encrypting.
    MiniPdf pdf;
    const int catalog = pdf.add("<< /Type /Catalog /Pages 2 0 R >>");
    pdf.add("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>");
    const int encrypt = pdf.add("<< /Filter /Standard /V 1 /R 2 /O <" + owner.toHex() + "> /U <" + user.toHex()
                                + "> /P -4 >>");
    return pdf.build(catalog, "/Encrypt " + QByteArray::number(encrypt) + " 0 R /ID [<" + id.toHex() + "> <"
                                  + id.toHex() + ">]");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
    }
}

int inkPixels(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            // qGray weighs the channels by brightness: pure red comes to 87 and counts as ink,
            // yellow to 215 and does not. Grey 127 counts, 128 does not.
            count += qGray(rgb.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    return count;
}

} // namespace wren::testing
