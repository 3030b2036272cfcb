#pragma once

#include "core/pdf_engine/pdf_error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

Q_DECLARE_METATYPE(wren::PdfError::Kind)

namespace wren::testing {

// Where the text PDF draws what the tests look for, in points from the top-left.
inline constexpr double kTextLeft = 40;
inline constexpr double kTextBaseline = 60;
inline constexpr double kInkLeft = 100;
inline constexpr double kInkTop = 200;
inline constexpr double kInkSize = 100;

// Two pages written with QPdfWriter: 300 x 400 points with "Hello World" and
// "Second line" on two lines and a black square at kInk*; then 500 x 200 points, empty.
void writeTextPdf(const QString &path);

// Two pages (300 x 200 and 200 x 300 points) showing 中文 in SimSun, which the
// file names but does not embed; an outline of 第一章 (page 1, with 第一节 on
// page 2), 第二章 (page 2) and 附录 (no target).
QByteArray chineseNonEmbeddedPdf();

// One page of 300 x 200 points turned a quarter clockwise by /Rotate 90, with
// a black 50-point square in the top-left corner of its unturned content.
QByteArray rotatedPagePdf();

// One page of 300 x 200 points turned a quarter clockwise by /Rotate 90, with
// "ABC" written left to right in Helvetica in its unturned content.
QByteArray rotatedTextPdf();

// One 600 x 400 point page with two columns whose lines share their baselines:
// "Left one", "Left two" at x 40 and "Right one", "Right two" at x 340.
void writeTwoColumnPdf(const QString &path);

// One page of A4 per text, in the embedded TrueType face LXGW WenKai, one line
// of up to 30 characters each.
void writeChinesePdf(const QString &path, const QStringList &pageTexts);

// "A", U+1D400 (a character outside the BMP) and "B" in one word on a 300 x 200
// point page, through a ToUnicode map; each glyph 40 points wide from x 30.
QByteArray astralTextPdf();

// One page of 600 x 800 points holding a white image of side x side pixels,
// 1 bit a pixel, compressed so that the file stays a few kilobytes.
QByteArray hugeImagePdf(int side);

// One empty page under the standard security handler (RC4, 40 bits) with the
// given user password and another owner password.
QByteArray encryptedPdf(const QByteArray &userPassword);

void writeFile(const QString &path, const QByteArray &bytes);

// Pixels darker than mid-grey.
int inkPixels(const QImage &image);

// The value of a finished task, or the kind of PdfError it threw.
template<typename T>
struct Settled
{
    std::optional<T> value;
    std::optional<PdfError::Kind> error;
};

template<typename T>
QCoro::Task<Settled<T>> settle(QCoro::Task<T> task)
{
    Settled<T> settled;
    try {
        // Kept out of the braced initialiser: GCC 12 mishandles co_await inside one.
        T value = co_await std::move(task);
        settled.value = std::move(value);
    } catch (const PdfError &error) {
        settled.error = error.kind();
    }
    co_return settled;
}

} // namespace wren::testing
