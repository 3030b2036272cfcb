#include "kit_file_dialogs.h"

#include "morvik_account.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace wren {

namespace {

QCoro::Task<QStringList> runDialog(std::unique_ptr<QFileDialog> dialog)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->open();
    const int result = co_await qCoro(dialog.get(), &QDialog::finished);
    if (result != QDialog::Accepted) {
        co_return QStringList();
    }
    co_return dialog->selectedFiles();
}

// Keeps what the published services point to for as long as the window lives.
class KitScreenParts : public QObject
{
public:
    explicit KitScreenParts(morvik::Preferences &preferences, QObject *parent)
        : QObject(parent)
        , changelogs(preferences)
    {
    }

    morvik::ChangelogService changelogs;
    DesktopKitFileDialogs files;
};

} // namespace

QCoro::Task<QStringList> DesktopKitFileDialogs::pickImages(int limit)
{
    auto dialog = std::make_unique<QFileDialog>(nullptr, QStringLiteral("选择截图"),
                                                QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                                QStringLiteral("图片 (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"));
    dialog->setFileMode(limit > 1 ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    QStringList chosen = co_await runDialog(std::move(dialog));
    co_return chosen.mid(0, limit);
}

QCoro::Task<std::optional<QString>> DesktopKitFileDialogs::chooseSavePath(QString title, QString suggestedName)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    auto dialog = std::make_unique<QFileDialog>(nullptr, title, QDir(folder).filePath(suggestedName));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    const QStringList chosen = co_await runDialog(std::move(dialog));
    if (chosen.isEmpty()) {
        co_return std::nullopt;
    }
    co_return chosen.first();
}

void installKitScreens(morvik::UiHost &ui, morvik::UrlLauncher *urls, QObject *owner)
{
    morvik::ProviderContainer *kit = morvik::MorvikAccount::container();
    if (!kit) {
        return;
    }
    auto *parts = new KitScreenParts(kit->preferences(), owner);
    morvik::KitScreens::Parts screenParts;
    screenParts.ui = &ui;
    screenParts.kit = kit;
    screenParts.changelogs = &parts->changelogs;
    screenParts.urls = urls;
    screenParts.files = &parts->files;
    screenParts.exit = [](int code) { QCoreApplication::exit(code); };
    morvik::KitScreens::setInstance(new morvik::KitScreens(std::move(screenParts), parts));
}

} // namespace wren
