#pragma once

#include "pdf_backend.h"

namespace wren {

// The PDF backend module, loaded on the first call and kept for the life of the
// process. Throws PdfError::Kind::unavailable when it cannot be loaded, on
// this call and every later one.
PdfBackend &pdfBackend();

} // namespace wren
