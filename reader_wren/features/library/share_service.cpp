/*
 * Passes an exported file on: its bytes are saved to the path chosen in the dialog, or its text
 * goes to the clipboard when there is no dialog. Cancelling the dialog ends the call quietly,
 * while a failed read or write throws.
 */
#include "share_service.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>

#include <stdexcept>

namespace wren {

SaveOrCopyShareService::SaveOrCopyShareService(SaveFileDialog *dialog)
    : m_dialog(dialog)
{
}

namespace {

QByteArray readExport(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw std::runtime_error(QStringLiteral("无法读取导出文件：%1").arg(file.errorString()).toStdString());
    }
    return file.readAll();
}

} // namespace

QCoro::Task<> SaveOrCopyShareService::shareFile(ShareRequest request)
{
    if (!m_dialog) {
        QGuiApplication::clipboard()->setText(QString::fromUtf8(readExport(request.filePath)));
        co_return;
    }
    const std::optional<QString> target = co_await m_dialog->chooseSavePath(request.subject, request.title);
    if (!target) {
        co_return;
    }
    // Written whole or not at all: a file the user chose to replace survives a failed save.
    const QByteArray bytes = readExport(request.filePath);
    QSaveFile file(*target);
    // A short write counts as a failure. The chosen file is replaced only by commit(); leaving
    // before it discards the temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error(QStringLiteral("保存失败：%1").arg(file.errorString()).toStdString());
    }
}

} // namespace wren
