#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace morvik {
class UiHost;
}

namespace wren {

// The import explainer (ImportBookSheet.qml): how books get into the library
// and its two ways in. Once the sheet has closed, runs `onPickFile` or
// `onScan` for the button pressed, so the file dialog or the scan page opens
// over the library; a tap outside closes it and runs neither.
QCoro::Task<> showImportBookSheet(morvik::UiHost &host, std::function<void()> onPickFile, std::function<void()> onScan);

} // namespace wren
