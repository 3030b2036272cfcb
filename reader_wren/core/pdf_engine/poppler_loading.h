#pragma once

#include <QString>

#include <memory>

namespace Poppler {
class Document;
}

namespace wren {

// What the in-process engine and the thumbnail helper share of poppler.

// Poppler's notes on damaged files go behind a logging category that is off by
// default. Safe to call more than once.
void routePopplerMessages();

// Opens and unlocks a document with the hints every render uses. Throws
// PdfError: fileMissing, damaged, passwordRequired, wrongPassword.
std::unique_ptr<Poppler::Document> loadPopplerDocument(const QString &filePath, const QString &password);

} // namespace wren
