#include "shell_test_services.h"

#include "ui/kit_palette.h"

using namespace wren;

ShellTestServices::ShellTestServices()
{
    preferences = std::make_unique<morvik::Preferences>(root.filePath(QStringLiteral("prefs.json")));
    settingsRepository = std::make_unique<SettingsRepository>(*preferences, credentials);
    settings = std::make_unique<SettingsController>(*settingsRepository);
    theme = std::make_unique<AppTheme>(&scheme);
    AppTheme::setInstance(theme.get());
    bindKitPalette(*theme);
    uiHost = std::make_unique<morvik::QmlUiHost>(morvik::Clock::system());
    morvik::QmlUiHost::setInstance(uiHost.get());
    ScreenServices::Parts parts{uiHost.get(), settings.get(), &sync, [this]() -> QCoro::Task<> {
                                    ++changelogChecks;
                                    co_return;
                                }};
    screens = std::make_unique<ScreenServices>(parts);
    ScreenServices::setInstance(screens.get());
    // A library that is not empty, so no shelf starts the starter import, which
    // would outlive the services of a test.
    BookRepository repository = librarySandbox.repository();
    QCoro::waitFor(repository.saveBooks({testing::storedBook(QStringLiteral("shelved"), librarySandbox.clock.now())}));
    library = std::make_unique<LibraryServices>(librarySandbox.context());
    library->setReaderOpener([this](ReaderRequest request) -> QCoro::Task<> {
        openedBooks.append(request.book.title);
        co_return;
    });
    LibraryServices::setInstance(library.get());
    ReaderRoute::setInstance(&readerRoute);
}

ShellTestServices::~ShellTestServices()
{
    LibraryServices::setInstance(nullptr);
    ReaderRoute::setInstance(nullptr);
    // A shelf's load may still be running on the book list's chain: this one
    // is queued behind it, so the list outlives every step that uses it.
    BookRepository repository = librarySandbox.repository();
    QCoro::waitFor(repository.loadBooks());
    preferences->flushBlocking(2000);
}
