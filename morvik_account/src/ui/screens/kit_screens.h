#pragma once

#include "ui/host/snack_bar.h"
#include "ui/qml_singleton.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace morvik {

class ChangelogService;
class ProviderContainer;
class UiHost;
class UrlLauncher;
struct MorvikAccountConfig;

// The desktop's file dialogs as the feedback page needs them.
class KitFileDialogs
{
public:
    virtual ~KitFileDialogs() = default;

    // The image files the user chose, in the order the dialog gives them; one
    // file when `limit` is 1. Empty when the dialog was cancelled.
    virtual QCoro::Task<QStringList> pickImages(int limit) = 0;
    // Where to save a copy of a file; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString suggestedName) = 0;
};

// What the kit's screens work with, published to QML as one singleton: the
// window's UI host, the kit's services, the changelog records, the link
// launcher for updates, the file dialogs and the way out of the process. The
// app fills it once the kit has started; tests fill it with fakes. Without it
// (a window showing the shell alone) the gates show their content at once.
class KitScreens : public QObject, public QmlSingleton<KitScreens>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    struct Parts
    {
        UiHost *ui = nullptr;
        ProviderContainer *kit = nullptr;
        ChangelogService *changelogs = nullptr;
        UrlLauncher *urls = nullptr;
        KitFileDialogs *files = nullptr;
        // Ends the process with the code; the app quits its event loop.
        std::function<void(int)> exit;
    };

    explicit KitScreens(Parts parts, QObject *parent = nullptr);

    UiHost &ui() const { return *m_parts.ui; }
    ProviderContainer &kit() const { return *m_parts.kit; }
    ChangelogService &changelogs() const { return *m_parts.changelogs; }
    UrlLauncher *urls() const { return m_parts.urls; }
    KitFileDialogs *files() const { return m_parts.files; }
    const MorvikAccountConfig &config() const;
    void exit(int code) const;
    void showSnack(const QString &text, std::chrono::milliseconds duration = std::chrono::seconds(4),
                   const QColor &background = QColor()) const;
    // Puts a contact value (an account name, an id) on the clipboard and says
    // so with `copied`; an empty value (the app was built without it) copies
    // nothing and says that instead. True when copied.
    bool copyContact(const QString &value, const QString &copied) const;
    // Opens a web or mail link outside the app; an empty one does nothing.
    void openLink(const QString &url) const;

private:
    Parts m_parts;
};

} // namespace morvik
