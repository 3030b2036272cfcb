#pragma once

#include "../library/library_fixtures.h"

#include "features/library/book_file_picker.h"
#include "features/library/incoming_file_service.h"
#include "features/library/screens/library_services.h"
#include "ui/host/fake_ui_host.h"
#include "ui/screen_services.h"

#include <memory>
#include <optional>

namespace wren::testing {

class FakeBookFilePicker final : public BookFilePicker
{
public:
    QCoro::Task<QStringList> pickBookFiles() override { co_return answer; }
    QStringList answer;
};

// The library's screens over a sandboxed library: a fake UI host, the
// incoming-files queue, a file picker that answers `picker.answer`, and a
// reader seam that records what it was asked to open.
struct LibraryUiFixture
{
    LibrarySandbox sandbox;
    morvik::FakeUiHost ui;
    SyncIndicator sync;
    std::unique_ptr<ScreenServices> screens;
    std::unique_ptr<IncomingFileService> incoming;
    FakeBookFilePicker picker;
    std::unique_ptr<LibraryServices> library;
    QList<ReaderRequest> opened;

    LibraryUiFixture();
    ~LibraryUiFixture();

    // Made on first use, so a test may replace the sandbox's storage first.
    LibraryServices &services();
    // Texts of the snack bars shown so far.
    QStringList messages() const;
    // Files in the private temp folder, relative to it.
    QStringList temporaryFiles() const;
};

} // namespace wren::testing
