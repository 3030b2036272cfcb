#pragma once

#include "reader_screen_deps.h"

#include <QObject>

#include <functional>
#include <memory>

namespace morvik {
class Preferences;
}

namespace wren {

class AppDatabase;
class SettingsController;

// What the app lends its reader screens, published through ScreenServices:
// the book store, the reader's preferences, the database the reading sessions
// go to, the reader folder and the window's flush. Each screen gets its own
// set of dependencies from it (depsFor).
class ReaderServices : public QObject
{
    Q_OBJECT
public:
    struct Parts
    {
        std::function<std::shared_ptr<ReaderBookStore>()> store;
        morvik::Preferences *preferences = nullptr;
        SettingsController *settings = nullptr;
        AppDatabase *database = nullptr;
        // "<data>/reader": the page's files, "fonts" and "cache".
        QString readerDir;
        // Where the page's assets come from (the installed share folder or the build tree).
        QString assetRoot;
        morvik::Clock *clock = nullptr;
        std::function<void(const void *, std::function<void()>)> registerBlurFlush;
        std::function<void(const void *)> unregisterBlurFlush;
        std::function<void(bool)> applyBrightness;
        std::function<void()> restoreBrightness;
        std::function<std::function<void()>(std::function<void(const Book &)>)> watchRemoteBooks;
        std::function<void()> afterClose;
        ReaderCompanions companions;
    };

    explicit ReaderServices(Parts parts, QObject *parent = nullptr);

    ReaderScreenDeps depsFor(morvik::UiHost &ui) const;
    // The reader page's assets: the installed share folder, else the build tree.
    static QString defaultAssetRoot();
    // Lends the quote card and the AI sheet once their screens exist.
    void setCompanions(ReaderCompanions companions) { m_parts.companions = std::move(companions); }

private:
    Parts m_parts;
};

} // namespace wren
