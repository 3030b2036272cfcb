import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui

// "云盘配置": the kind of drive, its form or its browser authorisation, the
// test and the save; for a stored credential the configured view.
Page {
    id: page
    property var request
    title: "云盘配置"
    objectName: "CloudSyncSettingsPage"

    readonly property color secondaryText: AppTheme.onSurfaceVariant
    readonly property color softBorder: AppTheme.outlineVariant
    readonly property color okColor: "#10B981"
    readonly property int maxContentWidth: 760

    background: Rectangle { color: AppTheme.surface }
    // Material capitalises button texts; "WebDAV" and "S3" keep their case.
    font.capitalization: Font.MixedCase

    CloudSyncSettingsViewModel {
        id: vm
        objectName: "cloudSyncModel"
        services: ScreenServices
    }

    Component.onCompleted: {
        vm.reload()
        Qt.callLater(vm.checkTicketBus)
    }

    header: Rectangle {
        implicitHeight: 56
        color: AppTheme.surface
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 16
            spacing: 4
            ToolButton {
                objectName: "backButton"
                icon.source: "qrc:/qt/qml/Wrenly/Ui/ui/icons/chevron_left.svg"
                icon.color: AppTheme.onSurface
                onClicked: page.StackView.view ? page.StackView.view.pop() : null
                ToolTip.text: "返回"
                ToolTip.visible: hovered
            }
            Text {
                text: page.title
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: AppTheme.onSurface
                Layout.fillWidth: true
            }
        }
    }

    BusyIndicator {
        anchors.centerIn: parent
        running: vm.loading
        visible: vm.loading
    }

    ScrollView {
        id: scroller
        anchors.fill: parent
        anchors.bottomMargin: actionBar.visible ? actionBar.height : 0
        visible: !vm.loading
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            // A readable column on wide windows.
            width: Math.min(scroller.availableWidth, page.maxContentWidth)
            x: (scroller.availableWidth - width) / 2
            spacing: 16

            Item { implicitHeight: 4 }

            Text {
                text: "数据保存在你自己的网盘里，本 App 不经手你的数据。"
                color: page.secondaryText
                font.pixelSize: 13
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
            }

            // The configured view.
            Rectangle {
                objectName: "configuredPanel"
                visible: vm.showsConfigured
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                implicitHeight: configuredColumn.implicitHeight + 32
                radius: 16
                color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.06)
                border.color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.35)

                ColumnLayout {
                    id: configuredColumn
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 10
                    RowLayout {
                        spacing: 10
                        AppIcon { name: vm.storedIcon; color: AppTheme.primary; implicitWidth: 24; implicitHeight: 24 }
                        Text {
                            text: vm.storedName
                            color: AppTheme.primary
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                        }
                        Rectangle {
                            objectName: "lockedBadge"
                            radius: height / 2
                            implicitHeight: 22
                            implicitWidth: badgeRow.implicitWidth + 16
                            color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.12)
                            Row {
                                id: badgeRow
                                anchors.centerIn: parent
                                spacing: 3
                                AppIcon { name: "lock"; color: AppTheme.primary; width: 12; height: 12; anchors.verticalCenter: parent.verticalCenter }
                                Text { text: "已锁定"; color: AppTheme.primary; font.pixelSize: 11 }
                            }
                        }
                        Item { Layout.fillWidth: true }
                    }
                    Text {
                        text: vm.storedDetail
                        color: page.secondaryText
                        font.pixelSize: 13
                        elide: Text.ElideMiddle
                        Layout.fillWidth: true
                    }
                    Button {
                        objectName: "updateButton"
                        visible: vm.storedRegistered
                        text: "更新凭据"
                        flat: false
                        Material.background: "transparent"
                        Material.foreground: AppTheme.primary
                        Layout.fillWidth: true
                        Layout.topMargin: 6
                        onClicked: vm.startUpdate()
                        background: Rectangle {
                            radius: 12
                            color: "transparent"
                            border.color: AppTheme.primary
                            implicitHeight: 44
                        }
                    }
                }
            }

            Button {
                objectName: "closeSyncButton"
                visible: vm.showsConfigured
                text: "关闭云同步"
                flat: true
                Material.foreground: AppTheme.error
                Layout.alignment: Qt.AlignHCenter
                onClicked: vm.closeSync()
            }

            // The type cards.
            RowLayout {
                objectName: "typeCards"
                visible: !vm.showsConfigured && !vm.typeLocked
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                spacing: 10
                Repeater {
                    model: vm.adapters
                    delegate: AbstractButton {
                        id: card
                        required property var modelData
                        readonly property bool selected: vm.selectedId === modelData.id
                        objectName: "typeCard_" + modelData.id
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        implicitHeight: 118
                        onClicked: vm.selectAdapter(modelData.id)
                        background: Rectangle {
                            radius: 14
                            color: card.selected ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.07)
                                                 : AppTheme.surfaceContainerLow
                            border.width: card.selected ? 1.6 : 1
                            border.color: card.selected ? AppTheme.primary : page.softBorder
                        }
                        contentItem: ColumnLayout {
                            spacing: 6
                            AppIcon {
                                name: card.modelData.icon
                                color: card.selected ? AppTheme.primary : AppTheme.onSurfaceVariant
                                implicitWidth: 26
                                implicitHeight: 26
                                Layout.leftMargin: 12
                                Layout.topMargin: 12
                            }
                            Text {
                                text: card.modelData.name
                                font.pixelSize: 15
                                font.weight: Font.DemiBold
                                color: card.selected ? AppTheme.primary : AppTheme.onSurface
                                Layout.leftMargin: 12
                            }
                            Text {
                                text: card.modelData.description
                                font.pixelSize: 11
                                color: page.secondaryText
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                Layout.fillWidth: true
                                Layout.leftMargin: 12
                                Layout.rightMargin: 10
                                Layout.bottomMargin: 10
                            }
                            Item { Layout.fillHeight: true }
                        }
                    }
                }
            }

            // The form.
            Rectangle {
                objectName: "formPanel"
                visible: !vm.showsConfigured && vm.selectedId !== "" && !vm.hasOAuth
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                implicitHeight: formColumn.implicitHeight + 32
                radius: 16
                color: AppTheme.surfaceContainerLowest
                border.color: page.softBorder

                ColumnLayout {
                    id: formColumn
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 10

                    Flow {
                        visible: vm.presets.length > 0
                        spacing: 8
                        Layout.fillWidth: true
                        Repeater {
                            model: vm.presets
                            delegate: Button {
                                required property var modelData
                                required property int index
                                text: modelData
                                flat: true
                                font.pixelSize: 13
                                Material.foreground: AppTheme.primary
                                onClicked: vm.applyPreset(index)
                                background: Rectangle {
                                    radius: 16
                                    implicitHeight: 32
                                    color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.08)
                                }
                            }
                        }
                    }

                    Repeater {
                        model: vm.fields
                        delegate: ColumnLayout {
                            id: fieldRow
                            required property var modelData
                            Layout.fillWidth: true
                            spacing: 6

                            // The path-style switch.
                            RowLayout {
                                visible: fieldRow.modelData.isSwitch
                                Layout.fillWidth: true
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Text { text: fieldRow.modelData.label; color: AppTheme.onSurface; font.pixelSize: 14 }
                                    Text {
                                        text: fieldRow.modelData.help
                                        color: page.secondaryText
                                        font.pixelSize: 11
                                        wrapMode: Text.Wrap
                                        Layout.fillWidth: true
                                    }
                                }
                                Switch {
                                    objectName: "pathStyleSwitch"
                                    checked: vm.pathStyle
                                    onToggled: vm.pathStyle = checked
                                }
                            }

                            Text {
                                visible: !fieldRow.modelData.isSwitch
                                text: fieldRow.modelData.label
                                color: AppTheme.onSurface
                                font.pixelSize: 13
                            }
                            FilledTextField {
                                id: input
                                objectName: "field_" + fieldRow.modelData.key
                                visible: !fieldRow.modelData.isSwitch
                                Layout.fillWidth: true
                                placeholderText: fieldRow.modelData.hint
                                readonly property bool hidden: fieldRow.modelData.obscure
                                                               && (vm.textRevision, !vm.isRevealed(fieldRow.modelData.key))
                                echoMode: hidden ? TextInput.Password : TextInput.Normal
                                passwordCharacter: "•"
                                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                                                  | (fieldRow.modelData.obscure ? Qt.ImhSensitiveData | Qt.ImhHiddenText : 0)
                                                  | (fieldRow.modelData.url ? Qt.ImhUrlCharactersOnly : 0)
                                text: (vm.textRevision, vm.fieldText(fieldRow.modelData.key))
                                rightPadding: fieldRow.modelData.obscure ? 84 : (text.length > 0 ? 44 : 14)
                                onTextEdited: vm.setFieldText(fieldRow.modelData.key, text)
                                onCleared: vm.setFieldText(fieldRow.modelData.key, "")
                                ToolButton {
                                    visible: fieldRow.modelData.obscure
                                    anchors.right: parent.right
                                    anchors.rightMargin: input.text.length > 0 ? 40 : 6
                                    anchors.verticalCenter: parent.verticalCenter
                                    icon.source: "qrc:/qt/qml/Wrenly/Ui/ui/icons/"
                                                 + (input.hidden ? "visibility" : "visibility_off") + ".svg"
                                    icon.color: AppTheme.onSurfaceVariant
                                    onClicked: vm.toggleReveal(fieldRow.modelData.key)
                                    ToolTip.text: input.hidden ? "显示" : "隐藏"
                                    ToolTip.visible: hovered
                                }
                            }
                            Text {
                                visible: !fieldRow.modelData.isSwitch && fieldRow.modelData.help !== ""
                                text: fieldRow.modelData.help
                                color: page.secondaryText
                                font.pixelSize: 11
                                wrapMode: Text.Wrap
                                Layout.fillWidth: true
                            }
                        }
                    }

                    Text {
                        text: vm.lockNote
                        color: page.secondaryText
                        font.pixelSize: 11
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                        Layout.topMargin: 4
                    }
                }
            }

            // The OAuth panel.
            Rectangle {
                objectName: "oauthPanel"
                visible: !vm.showsConfigured && vm.selectedId !== "" && vm.hasOAuth
                onVisibleChanged: if (visible) Qt.callLater(vm.checkTicketBus)
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                implicitHeight: oauthColumn.implicitHeight + 32
                radius: 16
                color: AppTheme.surfaceContainerLowest
                border.color: page.softBorder

                ColumnLayout {
                    id: oauthColumn
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 12

                    Button {
                        objectName: "authorizeButton"
                        text: vm.oauthButtonLabel
                        enabled: !vm.completing
                        highlighted: true
                        icon.source: "qrc:/qt/qml/Wrenly/Ui/ui/icons/open_in_new.svg"
                        Material.accent: AppTheme.primary
                        Layout.fillWidth: true
                        onClicked: vm.openAuthorize()
                    }
                    Text {
                        text: "点击后将在浏览器打开百度授权页，点「同意」后会自动跳回本 App 完成授权。"
                        color: page.secondaryText
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Rectangle { implicitHeight: 1; color: page.softBorder; Layout.fillWidth: true }
                        Text { text: "若未自动跳回"; color: page.secondaryText; font.pixelSize: 11 }
                        Rectangle { implicitHeight: 1; color: page.softBorder; Layout.fillWidth: true }
                    }
                    Text { text: "粘贴授权落地页显示的凭证"; color: AppTheme.onSurface; font.pixelSize: 13 }
                    FilledTextField {
                        objectName: "ticketField"
                        Layout.fillWidth: true
                        placeholderText: "形如 3f9a1c2e-7b4d-…"
                        inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                        text: vm.ticketText
                        onTextEdited: vm.ticketText = text
                        onCleared: vm.ticketText = ""
                    }
                    Text {
                        objectName: "oauthError"
                        visible: vm.oauthError !== ""
                        text: vm.oauthError
                        color: AppTheme.error
                        font.pixelSize: 12
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    Button {
                        objectName: "completeButton"
                        text: vm.completing ? "验证中…" : "完成授权"
                        enabled: !vm.completing
                        highlighted: true
                        Material.accent: AppTheme.primary
                        Layout.fillWidth: true
                        onClicked: vm.completeOAuth()
                    }
                }
            }

            Item { implicitHeight: 16 }
        }
    }

    // The action bar of a form.
    Rectangle {
        id: actionBar
        objectName: "actionBar"
        visible: !vm.loading && !vm.showsConfigured && vm.selectedId !== "" && !vm.hasOAuth
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        implicitHeight: barColumn.implicitHeight + 24
        color: AppTheme.surface

        ColumnLayout {
            id: barColumn
            width: Math.min(parent.width, page.maxContentWidth) - 40
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 8
            spacing: 10

            Rectangle {
                objectName: "testResultRow"
                visible: vm.testResult !== undefined && vm.testResult !== null
                readonly property bool ok: visible && vm.testResult.ok
                readonly property color tone: ok ? page.okColor : AppTheme.error
                Layout.fillWidth: true
                implicitHeight: resultRow.implicitHeight + 16
                radius: 10
                color: Qt.rgba(tone.r, tone.g, tone.b, 0.1)
                RowLayout {
                    id: resultRow
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 8
                    AppIcon {
                        name: parent.parent.ok ? "check_circle" : "error"
                        color: parent.parent.tone
                        implicitWidth: 18
                        implicitHeight: 18
                    }
                    Text {
                        text: vm.testResult ? vm.testResult.message : ""
                        color: parent.parent.tone
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                // One shape for both: the outlined test beside the filled save.
                Button {
                    objectName: "testButton"
                    text: vm.testing ? "" : "测试连接"
                    enabled: !vm.testing
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    topInset: 0
                    bottomInset: 0
                    onClicked: vm.test()
                    contentItem: Text {
                        text: parent.text
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: AppTheme.primary
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                    background: Rectangle {
                        radius: 12
                        implicitHeight: 46
                        color: parent.hovered ? Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b, 0.06) : "transparent"
                        border.color: AppTheme.primary
                    }
                    BusyIndicator {
                        anchors.centerIn: parent
                        running: vm.testing
                        visible: vm.testing
                        implicitWidth: 24
                        implicitHeight: 24
                    }
                }
                Button {
                    objectName: "saveButton"
                    text: vm.saving ? "保存中…" : vm.saveLabel
                    enabled: !vm.saving
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    topInset: 0
                    bottomInset: 0
                    onClicked: vm.save()
                    contentItem: Text {
                        text: parent.text
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: "white"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                    background: Rectangle {
                        radius: 12
                        implicitHeight: 46
                        color: Qt.rgba(AppTheme.primary.r, AppTheme.primary.g, AppTheme.primary.b,
                                       parent.enabled ? (parent.pressed ? 0.85 : 1) : 0.5)
                    }
                }
            }

            Button {
                objectName: "cancelEditButton"
                visible: vm.editing
                text: "取消"
                flat: true
                Layout.alignment: Qt.AlignHCenter
                onClicked: vm.cancelEdit()
            }
        }
    }
}
