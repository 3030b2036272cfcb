#pragma once

#include "pdf_engine.h"

#include <QString>

#include <chrono>

namespace wren {

// The PDF engine on poppler. Faces a PDF names but does not embed are looked up
// through fontconfig, where PdfCjkFontManager makes sure a CJK face exists.
// Thumbnails of files that come from outside are drawn by a helper process,
// which is killed when it takes too long: poppler cannot be interrupted inside
// one huge image, and a thread cannot be stopped.
class PopplerPdfEngine final : public PdfEngine
{
public:
    struct Options
    {
        // The thumbnail helper program; empty finds the installed one, else the one in the build tree.
        QString thumbnailer;
        std::chrono::milliseconds thumbnailTimeLimit{8000};
        // Where documents' page texts are kept between runs; empty keeps them
        // only while a document is open.
        QString textCacheFolder;
    };

    PopplerPdfEngine();
    explicit PopplerPdfEngine(Options options);

    QCoro::Task<std::shared_ptr<PdfDocument>> open(QString filePath, QString password = {}) override;
    QCoro::Task<PdfThumbnail> firstPageThumbnail(PdfThumbnailRequest request) override;

    // Where the thumbnail helper is looked for when none is given.
    static QString defaultThumbnailer();

private:
    Options m_options;
};

} // namespace wren
