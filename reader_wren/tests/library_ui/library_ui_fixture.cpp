/*
 * Wires the fake UI host, the incoming-file queue and the library services over the sandbox, and
 * reads results back for the tests.
 */
#include "library_ui_fixture.h"

#include <QDir>

namespace wren::testing {

LibraryUiFixture::LibraryUiFixture()
{
    screens = std::make_unique<ScreenServices>(ScreenServices::Parts{&ui, nullptr, &sync, {}});
    incoming = std::make_unique<IncomingFileService>(sandbox.folders());
}

LibraryUiFixture::~LibraryUiFixture() = default;

// Built on the first call from the sandbox's context, so storage replaced after that is not picked
// up. The reader opener captures this fixture and records each request in place of opening a
// reader.
LibraryServices &LibraryUiFixture::services()
{
    if (!library) {
        library = std::make_unique<LibraryServices>(sandbox.context());
        library->setIncoming(incoming.get());
        library->setFilePicker(&picker);
        library->setReaderOpener([this](ReaderRequest request) -> QCoro::Task<> {
            opened.append(request);
            co_return;
        });
    }
    return *library;
}

QStringList LibraryUiFixture::messages() const
{
    QStringList texts;
    for (const morvik::SnackBar &bar : ui.snackBars) {
        texts.append(bar.text);
    }
    return texts;
}

// Folders are skipped, so an emptied subfolder does not count as a leftover copy.
QStringList LibraryUiFixture::temporaryFiles() const
{
    const QString temp = sandbox.folders().temp();
    QStringList files;
    for (const QString &entry : entriesUnder(temp)) {
        if (QFileInfo(QDir(temp).filePath(entry)).isFile()) {
            files.append(entry);
        }
    }
    return files;
}

} // namespace wren::testing
