#include "poppler_loading.h"

#include "pdf_error.h"

#include <poppler/qt6/poppler-qt6.h>

#include <QFileInfo>
#include <QList>
#include <QLoggingCategory>

#include <algorithm>
#include <mutex>

namespace wren {

namespace {

Q_LOGGING_CATEGORY(lcPoppler, "wren.pdf.poppler", QtWarningMsg)

void logPopplerMessage(const QString &message, const QVariant &)
{
    qCDebug(lcPoppler).noquote() << message;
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
    if (forms.isEmpty() || forms.first() != password.toUtf8()) {
        forms.append(password.toUtf8());
    }
    return forms;
}

} // namespace

void routePopplerMessages()
{
    static std::once_flag routed;
    std::call_once(routed, [] { Poppler::setDebugErrorFunction(&logPopplerMessage, QVariant()); });
}

std::unique_ptr<Poppler::Document> loadPopplerDocument(const QString &filePath, const QString &password)
{
    const QFileInfo info(filePath);
    if (!info.isFile() || !info.isReadable()) {
        throw PdfError(PdfError::Kind::fileMissing);
    }
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(filePath);
    if (!document) {
        throw PdfError(PdfError::Kind::damaged);
    }
    if (document->isLocked()) {
        if (password.isEmpty()) {
            throw PdfError(PdfError::Kind::passwordRequired);
        }
        for (const QByteArray &form : passwordForms(password)) {
            document->unlock(form, form);
            if (!document->isLocked()) {
                break;
            }
        }
        if (document->isLocked()) {
            throw PdfError(PdfError::Kind::wrongPassword);
        }
    }
    if (document->numPages() < 0) {
        throw PdfError(PdfError::Kind::damaged);
    }
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    return document;
}

} // namespace wren
