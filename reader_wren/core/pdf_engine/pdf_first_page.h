#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace wren {

// Opens a PDF with poppler and draws its first page as a PNG, `width` pixels
// wide and as high as the page's proportions give within minHeight..maxHeight:
// the thumbnail helper program runs this for the app, the fuzzer in its own
// process. `onPageCount` hears the page count as soon as the file is open,
// before the drawing starts. The PNG is empty for a document without pages or
// a first page without a usable size. Throws PdfError when the file cannot be
// read or its page not drawn.
QByteArray drawFirstPage(const QString &file, int width, int minHeight, int maxHeight,
                         const std::function<void(int pageCount)> &onPageCount);

} // namespace wren
