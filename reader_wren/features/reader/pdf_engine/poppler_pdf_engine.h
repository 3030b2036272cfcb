#pragma once

#include "pdf_engine.h"

namespace wren {

// The PDF engine on poppler. Faces a PDF names but does not embed are looked up
// through fontconfig, where PdfCjkFontManager makes sure a CJK face exists.
class PopplerPdfEngine final : public PdfEngine
{
public:
    PopplerPdfEngine();

    QCoro::Task<std::shared_ptr<PdfDocument>> open(QString filePath, QString password = {}) override;
};

} // namespace wren
