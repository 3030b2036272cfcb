#pragma once

#include "features/reader/pdf_engine/pdf_error.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <optional>
#include <utility>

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
