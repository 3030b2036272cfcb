#pragma once

#include "features/library/models/book.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QQuickItem;
class QQuickWindow;

namespace morvik {
class UiHost;
}

namespace wren {

class AppServices;
class ReaderViewModel;

// What a screenshot's set-up can do: the app's services, the demo books and
// the window. Each shot starts from the light theme, a 1280 × 820 window and
// the workspace on the bookshelf with the sidebar unfolded.
class ShotStage
{
public:
    ShotStage(AppServices &services, QQuickWindow &window, QList<Book> books);

    morvik::UiHost &ui();
    // A demo book (the first by default); a made-up one when none was imported.
    Book book(int index = 0) const;
    void setDark(bool dark);
    void setWindowSize(int width, int height);
    // The desktop workspace's view model (sections, folding, shortcuts' actions).
    QObject *workspace() const;
    // The first item of the window with this object name.
    QQuickItem *find(const QString &objectName) const;
    // The folder of the demo library's files.
    QString libraryFolder() const { return m_libraryFolder; }
    void setLibraryFolder(QString folder) { m_libraryFolder = std::move(folder); }
    // An object of type T held by a shown item of the window (the newest page's view model).
    template<typename T>
    T *find() const
    {
        return qobject_cast<T *>(findHeld(T::staticMetaObject));
    }
    // Opens the demo book at `index` in the reader and waits for its first page;
    // its view model, or nullptr when the page did not show within 30 s.
    ReaderViewModel *openReader(int index);
    void closeReader();
    // Spins the event loop for `ms` (the page lays itself out after the reader's calls).
    void wait(int ms);
    // What the shot shows instead of the window (a dialog of its own, say),
    // taken once the screen has settled; the window when none is set.
    void setCapture(std::function<QImage()> capture) { m_capture = std::move(capture); }
    std::function<QImage()> takeCapture() { return std::exchange(m_capture, {}); }
    // Starts a view request; the shot is taken while the view is open.
    template<typename T>
    void open(QCoro::Task<T> task)
    {
        startDetached([](QCoro::Task<T> task) -> QCoro::Task<> { co_await std::move(task); }(std::move(task)));
    }

private:
    void startDetached(QCoro::Task<> task);
    QObject *findHeld(const QMetaObject &type) const;

    AppServices &m_services;
    QQuickWindow &m_window;
    QList<Book> m_books;
    QString m_libraryFolder;
    std::function<QImage()> m_capture;
};

// Takes screenshots of the app's screens into a folder and quits: the mode
// tools/shots.sh starts the app in. Environment: WRENLY_SHOTS_DIR (the output
// folder; the mode is off without it), WRENLY_SHOTS (names to take, comma
// separated; all by default), WRENLY_SHOTS_LIBRARY (a folder of books
// imported first, the demo library).
class ShotDirector
{
public:
    struct Shot
    {
        QString name;
        std::function<void(ShotStage &)> stage;
    };

    // Every screen that exists. Adding a screen is one line in this list.
    static const QList<Shot> &shots();

    static std::unique_ptr<ShotDirector> fromEnvironment();

    // Imports the demo library, then stages, grabs and saves each shot as
    // "<name>.png"; quits the application when done (exit code 1 when a shot
    // could not be saved).
    QCoro::Task<> run(AppServices &services, QQuickWindow &window);

private:
    QDir m_output;
    QStringList m_only;
    QString m_library;
};

} // namespace wren
