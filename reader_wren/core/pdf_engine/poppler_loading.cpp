/*
 * Opens PDF files with poppler and reports failures as PdfError, and measures pages as they are
 * shown. preparePoppler sets up the library's global state once per process and has to run before
 * a document is opened, so loadPopplerDocument calls it itself. An encrypted file is tried without
 * a password first, then with each encoding of the given one.
 */
#include "poppler_loading.h"

#include "pdf_error.h"

#include <ErrorCodes.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <goo/GooString.h>

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLoggingCategory>

#include <algorithm>
#include <mutex>
#include <optional>

namespace wren {

namespace {

// The category starts at warning level, so poppler's messages, logged as debug, appear only when
// it is switched on.
Q_LOGGING_CATEGORY(lcPoppler, "wren.pdf.poppler", QtWarningMsg)

void logPopplerMessage(ErrorCategory, Goffset position, const char *message)
{
    qCDebug(lcPoppler).noquote() << QString::fromUtf8(message) << "at" << position;
}

// The encodings a typed password may need: older PDFs compare Latin-1 bytes,
// AES-256 ones UTF-8.
QList<QByteArray> passwordForms(const QString &password)
{
    QList<QByteArray> forms;
    const bool latin1 = std::all_of(password.begin(), password.end(),
                                    [](QChar c) { return c.unicode() <= 0xFF; });
    if (latin1) {
        forms.append(password.toLatin1());
    }
    // For "é" Latin-1 gives the byte E9 and UTF-8 gives C3 A9, so both are tried; "abc" is the
    // same in both and is tried once.
    if (forms.isEmpty() || forms.first() != password.toUtf8()) {
        forms.append(password.toUtf8());
    }
    return forms;
}

// The one password is passed as owner and as user password, so either kind opens the file.
std::unique_ptr<PDFDoc> openDocument(const QString &filePath, const std::optional<GooString> &password)
{
    return std::make_unique<PDFDoc>(std::make_unique<GooString>(QFile::encodeName(filePath).toStdString()), password,
                                    password);
}

} // namespace

void preparePoppler()
{
    // Poppler's parameters are one global object shared by all documents; replacing it later would
    // pull it away from those already open.
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        globalParams = std::make_unique<GlobalParams>();
        setErrorCallback(&logPopplerMessage);
    });
}

std::unique_ptr<PDFDoc> loadPopplerDocument(const QString &filePath, const QString &password)
{
    const QFileInfo info(filePath);
    if (!info.isFile() || !info.isReadable()) {
        throw PdfError(PdfError::Kind::fileMissing);
    }
    preparePoppler();
    // Files that open without a password never use the given one.
    std::unique_ptr<PDFDoc> document = openDocument(filePath, std::nullopt);
    if (!document->isOk() && document->getErrorCode() == errEncrypted) {
        if (password.isEmpty()) {
            throw PdfError(PdfError::Kind::passwordRequired);
        }
        for (const QByteArray &form : passwordForms(password)) {
            document = openDocument(filePath, GooString(form.toStdString()));
            // An error other than encryption ends the attempts, as another encoding would not cure
            // it; the check further down reports it as damaged.
            if (document->isOk() || document->getErrorCode() != errEncrypted) {
                break;
            }
        }
        if (!document->isOk() && document->getErrorCode() == errEncrypted) {
            throw PdfError(PdfError::Kind::wrongPassword);
        }
    }
    if (!document->isOk() || document->getNumPages() < 0) {
        throw PdfError(PdfError::Kind::damaged);
    }
    return document;
}

QSizeF popplerPageSize(PDFDoc &document, int pageIndex)
{
    if (pageIndex < 0 || pageIndex >= document.getNumPages()) {
        throw PdfError(PdfError::Kind::pageOutOfRange);
    }
    // Page indexes start at 0 here but at 1 in poppler.
    const Page *page = document.getPage(pageIndex + 1);
    if (!page) {
        throw PdfError(PdfError::Kind::damaged);
    }
    const QSizeF size(page->getCropWidth(), page->getCropHeight());
    // A crop box of 595 by 842 with a rotation of 90 or 270 is shown as 842 by 595.
    return page->getRotate() % 180 == 0 ? size : size.transposed();
}

} // namespace wren
