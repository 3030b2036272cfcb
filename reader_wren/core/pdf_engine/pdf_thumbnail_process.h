#pragma once

#include "pdf_thumbnail.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>

namespace wren {

// Runs the thumbnail helper program on one file and reads its answer. The
// helper is killed at the time limit; what it reported by then (the page
// count) is kept. The helper speaks a small line protocol on its output:
//   "pages <count>\n" as soon as the file is open,
//   "png <length>\n" and the PNG's bytes once the first page is drawn,
//   "error <PdfError::Kind>\n" instead when the file cannot be read.
class PdfThumbnailProcess
{
public:
    PdfThumbnailProcess() = delete;

    // How the helper's run ended.
    enum class Ending { finished, crashed, stopped };

    static QCoro::Task<PdfThumbnail> run(QString helper, PdfThumbnailRequest request, std::chrono::milliseconds limit);

    // The helper's output as a thumbnail; throws PdfError for an error line or
    // an output without the page count (timedOut when it was stopped, damaged otherwise).
    static PdfThumbnail parseOutput(const QByteArray &output, Ending ending);
};

} // namespace wren
