import QtQuick
import Wrenly.Notebook

// The notebook's place in both shells, which set `initialTab` and call
// `refresh()` each time it is shown (counted, so the shells' switching can be
// checked).
NotebookPage {
    objectName: "NotebookScreen"
    property int refreshCount: 0

    function refresh() {
        refreshCount += 1
        viewModel.refresh()
    }
}
