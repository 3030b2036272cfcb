/*
 * Recolours a page by building one 256-entry lookup table per colour channel, then passing each
 * pixel through them. The skin only decides how the tables are filled; the pixel loop is the same
 * for all. Nothing is kept between calls.
 */
#include "pdf_skin_filter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace wren {

namespace {

using Table = std::array<uchar, 256>;

Table darkTable()
{
    Table table{};
    for (int c = 0; c < 256; ++c) {
        // White (255) becomes 16 and black (0) becomes 215, so the clamp never has to cut.
        table[c] = uchar(std::clamp(int(std::lround(-0.78 * c + 215)), 0, 255));
    }
    return table;
}

// Multiply with the tint: the paper takes the skin's colour, ink stays dark.
std::array<Table, 3> tintTables(const QColor &tint)
{
    std::array<Table, 3> tables{};
    const int channels[3] = {tint.red(), tint.green(), tint.blue()};
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 256; ++c) {
            // Adding 127 rounds to nearest: 255 gives the tint channel itself, 0 stays 0.
            tables[k][c] = uchar((c * channels[k] + 127) / 255);
        }
    }
    return tables;
}

} // namespace

QImage PdfSkinFilter::apply(const QImage &page, const ReaderSkin &skin)
{
    // Pages are rendered opaque on white, so straight and premultiplied channels agree.
    QImage out = page.convertToFormat(QImage::Format_RGB32);
    if (!changesPage(skin) || out.isNull()) {
        return out;
    }
    std::array<Table, 3> tables;
    if (skin.isDark) {
        const Table dark = darkTable();
        tables = {dark, dark, dark};
    } else {
        tables = tintTables(skin.background);
    }
    for (int y = 0; y < out.height(); ++y) {
        // scanLine() detaches pixels still shared with `page`, so the caller's image keeps its
        // colours.
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgb(tables[0][qRed(p)], tables[1][qGreen(p)], tables[2][qBlue(p)]);
        }
    }
    return out;
}

} // namespace wren
