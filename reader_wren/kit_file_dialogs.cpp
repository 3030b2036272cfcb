/*
 * Backs the kit's screens with desktop file dialogs and registers the services those screens use.
 * installKitScreens makes one holder object under `owner`, points a parts bundle at the holder's
 * members and publishes the result as the KitScreens instance. The two dialog methods are
 * coroutines: they suspend while the dialog is up and resume with the chosen paths.
 */
#include "kit_file_dialogs.h"

#include "features/library/desktop_file_dialogs.h"
#include "morvik_account.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace wren {

namespace {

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
                                                startFolder(QStandardPaths::PicturesLocation),
                                                QStringLiteral("图片 (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"));
    // A limit of 1 gets the single-file mode, so the dialog itself keeps the user to one picture.
    dialog->setFileMode(limit > 1 ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    QStringList chosen = co_await runFileDialog(std::move(dialog));
    // Multiple selection has no upper bound in the dialog, so the cut is made here: with a limit
    // of 3 and five files chosen, the first three are returned. An empty choice stays empty.
    co_return chosen.mid(0, limit);
}

QCoro::Task<std::optional<QString>> DesktopKitFileDialogs::chooseSavePath(QString title, QString suggestedName)
{
    auto dialog = std::make_unique<QFileDialog>(nullptr, title,
                                                QDir(startFolder(QStandardPaths::DocumentsLocation)).filePath(suggestedName));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    const QStringList chosen = co_await runFileDialog(std::move(dialog));
    if (chosen.isEmpty()) {
        co_return std::nullopt;
    }
    co_return chosen.first();
}

void installKitScreens(morvik::UiHost &ui, morvik::UrlLauncher *urls, QObject *owner)
{
    morvik::ProviderContainer *kit = morvik::MorvikAccount::container();
    // Without a started kit there is no container to build on, and no instance is set.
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
