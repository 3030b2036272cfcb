#include "pdf_backend_loader.h"

#include "pdf_error.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibrary>
#include <QLoggingCategory>
#include <QStringList>

namespace wren {

namespace {

Q_LOGGING_CATEGORY(lcPdfBackend, "wren.pdf.backend", QtWarningMsg)

// The build tree's module first, so a test or a benchmark never picks up an
// older installed one; then the one beside the program and the installed one.
QStringList moduleCandidates()
{
    const QString name = QStringLiteral(WRENLY_PDF_BACKEND_NAME);
    const QString programDir = QCoreApplication::applicationDirPath();
    return {QStringLiteral(WRENLY_BUILD_PDF_BACKEND), programDir + u'/' + name,
            programDir + QStringLiteral("/../" WRENLY_PDF_BACKEND_INSTALL_DIR "/") + name};
}

PdfBackend *loadBackend()
{
    QStringList failures;
    for (const QString &path : moduleCandidates()) {
        if (!QFileInfo(path).isFile()) {
            continue;
        }
        // Never unloaded: documents and their worker threads run its code to the end.
        QLibrary module(path);
        if (const auto entry = reinterpret_cast<PdfBackendEntry *>(module.resolve(kPdfBackendEntry))) {
            return entry();
        }
        failures.append(module.errorString());
    }
    qCWarning(lcPdfBackend).noquote() << "PDF backend module cannot be loaded:"
                                      << (failures.isEmpty() ? QStringLiteral("not found") : failures.join(QStringLiteral("; ")));
    return nullptr;
}

} // namespace

PdfBackend &pdfBackend()
{
    static PdfBackend *const backend = loadBackend();
    if (!backend) {
        throw PdfError(PdfError::Kind::unavailable);
    }
    return *backend;
}

} // namespace wren
