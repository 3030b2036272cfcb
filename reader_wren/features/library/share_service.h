#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace wren {

struct ShareRequest
{
    QString filePath;
    QString mimeType;
    QString subject;
    QString title;
};

// Hands a finished file to the user. There is no share sheet on Linux: the file
// is saved where the user chooses, or its text is copied to the clipboard.
class ShareService
{
public:
    virtual ~ShareService() = default;
    virtual QCoro::Task<> shareFile(ShareRequest request) = 0;
};

// Asks the user for a place to save a file; nullopt when they cancel.
class SaveFileDialog
{
public:
    virtual ~SaveFileDialog() = default;
    virtual QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString suggestedName) = 0;
};

// The Linux share: a save dialog when one is given, else the clipboard.
class SaveOrCopyShareService final : public ShareService
{
public:
    explicit SaveOrCopyShareService(SaveFileDialog *dialog);

    // Throws std::runtime_error with a message for the user when the copy fails.
    QCoro::Task<> shareFile(ShareRequest request) override;

private:
    SaveFileDialog *m_dialog;
};

} // namespace wren
