import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui

// Edits a book's title and author. "保存" (or Enter in the author field)
// closes the sheet with the trimmed draft while the title is not blank; the
// close button and Escape close it with none, a tap outside does nothing.
BoomSheet {
    id: sheet
    property string initialTitle
    property string initialAuthor

    title: "编辑信息"
    closable: Boom.Prompted

    function submit() {
        const draft = form.submission()
        if (draft !== undefined)
            sheet.finish(draft)
    }

    EditBookForm {
        id: form
        title: sheet.initialTitle
        author: sheet.initialAuthor
    }

    Text {
        text: "书名"
        font.pixelSize: 13
        font.weight: Font.Medium
        color: AppTheme.onSurfaceVariant
        Layout.bottomMargin: 6
    }
    FilledTextField {
        id: titleField
        objectName: "edit_title_field"
        Layout.fillWidth: true
        placeholderText: "输入书名"
        text: form.title
        focus: true
        onTextEdited: form.title = text
        onCleared: form.title = ""
        Keys.onReturnPressed: authorField.forceActiveFocus()
        Keys.onEnterPressed: authorField.forceActiveFocus()
    }
    Text {
        text: "作者"
        font.pixelSize: 13
        font.weight: Font.Medium
        color: AppTheme.onSurfaceVariant
        Layout.topMargin: 16
        Layout.bottomMargin: 6
    }
    FilledTextField {
        id: authorField
        objectName: "edit_author_field"
        Layout.fillWidth: true
        placeholderText: "未填写作者"
        text: form.author
        onTextEdited: form.author = text
        onCleared: form.author = ""
        Keys.onReturnPressed: sheet.submit()
        Keys.onEnterPressed: sheet.submit()
    }
    BoomButton {
        objectName: "edit_save_button"
        Layout.fillWidth: true
        Layout.topMargin: 24
        Layout.bottomMargin: 4
        text: "保存"
        enabled: form.canSubmit
        onClicked: sheet.submit()
    }
}
