#pragma once

#include "pdf_document.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace wren {

// Opens PDF documents. Each open document gets a worker thread of its own, so a
// slow page of one book never holds up another.
class PdfEngine
{
public:
    virtual ~PdfEngine() = default;

    // Throws PdfError: fileMissing, passwordRequired (no password given),
    // wrongPassword, damaged.
    virtual QCoro::Task<std::shared_ptr<PdfDocument>> open(QString filePath, QString password = {}) = 0;
};

} // namespace wren
