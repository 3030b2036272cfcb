#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace wren {

// Whether the file reads as a book of the format its name gives: a name ending
// in ".pdf" (any case) must be a PDF, anything else an EPUB. Runs on a worker.
QCoro::Task<bool> isSupportedBookFile(QString path);

// Deletes a temporary copy made for an import and, once empty, the
// "incoming-…" or "scan-…" folder made for it. Errors are ignored.
void discardTemporaryCopy(const QString &path);

} // namespace wren
