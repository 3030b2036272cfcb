/*
 * Shows the import sheet, waits for it to close, then turns the string it answered with into one
 * of two callbacks.
 */
#include "import_book_sheet.h"

#include "ui/host/ui_host.h"

namespace wren {

QCoro::Task<> showImportBookSheet(morvik::UiHost &host, std::function<void()> onPickFile, std::function<void()> onScan)
{
    morvik::UiView view(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Ui/features/library/widgets/ImportBookSheet.qml")));
    const auto choice = co_await host.present(std::move(view));
    if (!choice) {
        co_return;
    }
    // An empty callback is skipped, since calling an empty std::function throws; an unknown answer
    // runs neither.
    if (choice->toString() == QLatin1String("pickFile") && onPickFile) {
        onPickFile();
    } else if (choice->toString() == QLatin1String("scan") && onScan) {
        onScan();
    }
}

} // namespace wren
