import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui
import Wrenly.Ai

// The AI configuration in the kit's modal frame: the key (hidden as dots
// until the eye is pressed, with a paste button), the folded provider fields,
// the result of the connection test and the two buttons.
BoomSheet {
    id: sheet
    property AiSettingsForm form: null

    title: "AI 辅助阅读配置"
    subtitle: "用于阅读时长按选词查询、诗词典故与长句释义。默认兼容 DeepSeek 官方或兼容接口，密钥仅保存在本地设备。"
    titleIcon: Qt.resolvedUrl("icons/sparkle.svg")
    closable: Boom.Dismissible

    onClosed: if (sheet.form) sheet.form.close()

    Connections {
        target: sheet.form
        function onSaved() { sheet.finish(true) }
    }

    component FieldLabel: Text {
        font.pixelSize: 13
        font.weight: Font.Medium
        color: AppTheme.onSurfaceVariant
        Layout.bottomMargin: 6
    }

    FieldLabel { text: "API Key" }
    Rectangle {
        Layout.fillWidth: true
        implicitHeight: 50
        radius: 14
        color: AppTheme.surfaceContainerHigh
        border.width: keyField.activeFocus ? 1.5 : 0
        border.color: AppTheme.primary
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 4
            spacing: 0
            TextField {
                id: keyField
                objectName: "ai_key_field"
                Layout.fillWidth: true
                text: sheet.form ? sheet.form.apiKey : ""
                placeholderText: "sk-... 粘贴你的 DeepSeek Key"
                echoMode: sheet.form && sheet.form.obscureKey ? TextInput.Password : TextInput.Normal
                passwordCharacter: "•"
                inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                font.pixelSize: 15
                color: AppTheme.onSurface
                selectByMouse: true
                background: null
                leftPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                onTextEdited: sheet.form.apiKey = text
            }
            ToolButton {
                objectName: "ai_key_eye"
                ToolTip.visible: hovered
                ToolTip.text: sheet.form && sheet.form.obscureKey ? "显示明文" : "隐藏密文"
                contentItem: Item {
                    TintedIcon {
                        anchors.centerIn: parent
                        source: Qt.resolvedUrl(sheet.form && sheet.form.obscureKey ? "icons/visibility.svg" : "icons/visibility_off.svg")
                        size: 20
                        color: AppTheme.onSurfaceVariant
                    }
                }
                onClicked: sheet.form.toggleObscure()
            }
            ToolButton {
                objectName: "ai_key_paste"
                ToolTip.visible: hovered
                ToolTip.text: "从剪贴板粘贴"
                contentItem: Item {
                    TintedIcon { anchors.centerIn: parent; source: Qt.resolvedUrl("icons/content_paste.svg"); size: 20; color: AppTheme.onSurfaceVariant }
                }
                onClicked: sheet.form.pasteKey()
            }
        }
    }

    AbstractButton {
        objectName: "ai_advanced_toggle"
        Layout.fillWidth: true
        Layout.topMargin: 12
        implicitHeight: 36
        contentItem: RowLayout {
            Text {
                Layout.fillWidth: true
                text: "服务商与模型（默认 DeepSeek）"
                font.pixelSize: 13
                color: AppTheme.onSurfaceVariant
            }
            AppIcon {
                name: sheet.form && sheet.form.showAdvanced ? "expand_more" : "chevron_right"
                size: 18
                color: AppTheme.onSurfaceVariant
            }
        }
        onClicked: sheet.form.toggleAdvanced()
    }

    ColumnLayout {
        visible: sheet.form && sheet.form.showAdvanced
        Layout.fillWidth: true
        spacing: 0
        FieldLabel { text: "接口地址 (Base URL)"; Layout.topMargin: 4 }
        FilledTextField {
            objectName: "ai_base_url_field"
            Layout.fillWidth: true
            text: sheet.form ? sheet.form.baseUrl : ""
            placeholderText: sheet.form ? sheet.form.defaultBaseUrl : ""
            onTextEdited: sheet.form.baseUrl = text
            onCleared: sheet.form.baseUrl = ""
        }
        FieldLabel { text: "模型名称 (Model)"; Layout.topMargin: 12 }
        FilledTextField {
            objectName: "ai_model_field"
            Layout.fillWidth: true
            text: sheet.form ? sheet.form.model : ""
            placeholderText: sheet.form ? sheet.form.defaultModel : ""
            onTextEdited: sheet.form.model = text
            onCleared: sheet.form.model = ""
        }
    }

    Rectangle {
        objectName: "ai_test_result"
        visible: sheet.form && sheet.form.testMessage !== ""
        Layout.fillWidth: true
        Layout.topMargin: 14
        implicitHeight: resultRow.implicitHeight + 20
        radius: 12
        readonly property color tone: sheet.form && sheet.form.testSuccess ? "#2E7D32" : "#D93025"
        color: Qt.rgba(tone.r, tone.g, tone.b, 0.08)
        border.color: Qt.rgba(tone.r, tone.g, tone.b, 0.3)
        RowLayout {
            id: resultRow
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; leftMargin: 12; rightMargin: 12 }
            spacing: 8
            TintedIcon {
                source: Qt.resolvedUrl(sheet.form && sheet.form.testSuccess ? "icons/check_circle.svg" : "icons/error.svg")
                size: 18
                color: parent.parent.tone
            }
            Text {
                Layout.fillWidth: true
                text: sheet.form ? sheet.form.testMessage : ""
                font.pixelSize: 13
                color: parent.parent.tone
                wrapMode: Text.Wrap
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 20
        Layout.bottomMargin: 4
        spacing: 12
        BoomButton {
            objectName: "ai_test_button"
            Layout.fillWidth: true
            Layout.preferredWidth: 2
            look: BoomButton.Outlined
            tone: "#BC513B"
            enabled: sheet.form && !sheet.form.testing
            busy: sheet.form && sheet.form.testing
            text: "测试连接"
            onClicked: sheet.form.testConnection()
        }
        BoomButton {
            objectName: "ai_save_button"
            Layout.fillWidth: true
            Layout.preferredWidth: 3
            text: "保存配置"
            tone: "#BC513B"
            onClicked: sheet.form.save()
        }
    }
}
