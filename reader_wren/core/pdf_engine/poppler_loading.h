#pragma once

#include <QSizeF>
#include <QString>

#include <memory>

class PDFDoc;

namespace wren {

// What the in-process engine and the thumbnail helper share of poppler.

// Sets up poppler's process-wide parameters and puts its notes on damaged
// files behind a logging category that is off by default. Safe to call more
// than once; called before the first document is loaded.
void preparePoppler();

// Opens and unlocks a document. Throws PdfError: fileMissing, damaged,
// passwordRequired, wrongPassword.
std::unique_ptr<PDFDoc> loadPopplerDocument(const QString &filePath, const QString &password);

// The page's size in points as it is shown, its rotation applied. Throws
// PdfError::Kind::pageOutOfRange.
QSizeF popplerPageSize(PDFDoc &document, int pageIndex);

} // namespace wren
