import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Morvik.Ui
import Wrenly.Ui
import Wrenly.Library
import Wrenly.Settings

// "AI Agent 接入": the prompt that sets up the user's own agent on their drive,
// or the card that says why there is none, and a push of a fresh snapshot.
Page {
    id: page
    objectName: "AgentAccessPage"
    property var request
    property bool showBack: true
    // In the desktop settings centre the cloud drive lives under its own
    // tab; the phone-style path would send the reader looking for nothing.
    property bool inSettingsCentre: false
    readonly property string cloudPlace: inSettingsCentre ? "账号与云盘" : "云盘同步"
    readonly property string cloudPath: inSettingsCentre ? "设置中心 → 账号与云盘" : "设置 → 云盘同步"
    readonly property AgentAccessViewModel viewModel: agent
    readonly property color pageColor: AppTheme.dark ? "black" : "#F7F7F8"
    readonly property color cardColor: AppTheme.dark ? "#1C1C1E" : "white"
    readonly property color textColor: AppTheme.dark ? "white" : "#171717"
    readonly property color secondaryColor: AppTheme.dark ? "#8E8E93" : "#5D6360"
    readonly property color accent: "#BC513B"

    function close() {
        if (StackView.view)
            StackView.view.pop()
    }

    AgentAccessViewModel {
        id: agent
        services: ScreenServices
    }
    Component.onCompleted: agent.open()

    focus: true
    Keys.onEscapePressed: event => {
        if (page.showBack)
            page.close()
        else
            event.accepted = false
    }
    background: Rectangle { color: page.pageColor }
    header: LibraryAppBar {
        title: "AI Agent 接入"
        boldTitle: true
        showBack: page.showBack
        color: page.pageColor
        onBackRequested: page.close()
    }

    BusyIndicator {
        anchors.centerIn: parent
        visible: agent.block === "loading"
        running: visible
    }

    component Card: Rectangle {
        default property alias content: cardColumn.data
        Layout.fillWidth: true
        implicitHeight: cardColumn.implicitHeight + 32
        radius: 14
        color: page.cardColor
        border.width: 0.8
        border.color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.06) : Qt.rgba(0, 0, 0, 0.05)
        ColumnLayout {
            id: cardColumn
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 8
        }
    }

    component BodyText: Text {
        Layout.fillWidth: true
        font.pixelSize: 13
        lineHeight: 1.35
        wrapMode: Text.Wrap
        color: page.secondaryColor
    }

    Flickable {
        anchors.fill: parent
        visible: agent.block !== "loading"
        contentHeight: column.implicitHeight + 48
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            x: Math.max(16, (parent.width - width) / 2)
            y: 16
            width: Math.min(720, parent.width - 32)
            spacing: 14

            Text {
                Layout.fillWidth: true
                text: "把Wrenly交给你的 AI 助手"
                font.pixelSize: 20
                font.weight: Font.Bold
                color: page.textColor
                wrapMode: Text.Wrap
            }
            BodyText {
                text: "安装一个小工具后，ZCode、Codex、Claude 等 AI Agent 就能读你的读书数据：今天读了多久、划了哪些金句、写了什么想法。数据走你自己的云盘，Wrenly不加服务器、不经手你的内容。"
            }

            Card {
                objectName: "agentBlockedCard"
                visible: agent.block === "blocked"
                Text { text: "云盘类型暂不支持"; font.pixelSize: 15; font.weight: Font.DemiBold; color: page.textColor }
                BodyText {
                    text: "百度网盘的授权令牌由 App 内托管（自动刷新、不出设备），出于安全考虑不进入 Agent 配置。想让 AI 助手读数据，可以在「" + page.cloudPlace + "」里再配一个 WebDAV 或 S3 云盘并切换过去。"
                }
            }
            Card {
                objectName: "agentSetupCard"
                visible: agent.block === "setup"
                Text { text: "先配好云盘同步"; font.pixelSize: 15; font.weight: Font.DemiBold; color: page.textColor }
                BodyText {
                    text: "Agent 通过你自己的 WebDAV / S3 云盘（推荐坚果云）读读书数据。先到「" + page.cloudPath + "」填好凭据并测试通过，再来这里生成提示词。"
                }
            }

            ColumnLayout {
                visible: agent.block === "prompt"
                Layout.fillWidth: true
                spacing: 10
                Text { text: "把下面这段话发给你的 AI Agent"; font.pixelSize: 14; font.weight: Font.DemiBold; color: page.textColor }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: Math.min(promptText.implicitHeight + 24, 320)
                    radius: 12
                    color: AppTheme.dark ? "#151515" : "#F1F0EC"
                    border.width: 0.8
                    border.color: AppTheme.dark ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.06)
                    Flickable {
                        anchors.fill: parent
                        anchors.margins: 12
                        contentHeight: promptText.implicitHeight
                        clip: true
                        ScrollBar.vertical: ScrollBar {}
                        TextEdit {
                            id: promptText
                            objectName: "agentPrompt"
                            width: parent.width
                            text: agent.prompt
                            readOnly: true
                            selectByMouse: true
                            wrapMode: TextEdit.Wrap
                            font.family: "monospace"
                            font.pixelSize: 12
                            color: page.textColor
                            selectionColor: Qt.rgba(0.74, 0.32, 0.23, 0.35)
                        }
                    }
                }
                BodyText {
                    text: "命令里的引号按 POSIX shell（bash、zsh）的写法给出；在 Windows 的 PowerShell 或 cmd 里请让 Agent 改用对应的引号。"
                    font.pixelSize: 12
                }
                Button {
                    objectName: "copyPromptButton"
                    Layout.fillWidth: true
                    implicitHeight: 46
                    highlighted: true
                    Material.accent: page.accent
                    Material.background: page.accent
                    Material.foreground: "white"
                    onClicked: agent.copyPrompt()
                    contentItem: RowLayout {
                        spacing: 8
                        Item { Layout.fillWidth: true }
                        AppIcon { name: "copy"; size: 18; color: "white" }
                        Text { text: "复制提示词"; font.pixelSize: 15; font.weight: Font.DemiBold; color: "white" }
                        Item { Layout.fillWidth: true }
                    }
                }
            }

            Button {
                objectName: "pushSnapshotButton"
                visible: agent.canPush
                enabled: !agent.pushing
                Layout.fillWidth: true
                implicitHeight: 44
                flat: true
                onClicked: agent.pushNow()
                background: Rectangle {
                    radius: 10
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.rgba(0.74, 0.32, 0.23, agent.pushing ? 0.35 : 0.8)
                }
                contentItem: RowLayout {
                    spacing: 8
                    Item { Layout.fillWidth: true }
                    BusyIndicator { visible: agent.pushing; running: visible; implicitWidth: 18; implicitHeight: 18 }
                    AppIcon { visible: !agent.pushing; name: "upload"; size: 18; color: page.accent }
                    Text {
                        text: agent.pushing ? "正在推送…" : "立即推送快照"
                        font.pixelSize: 14
                        color: agent.pushing ? page.secondaryColor : page.accent
                    }
                    Item { Layout.fillWidth: true }
                }
            }
            BodyText {
                objectName: "agentLastSync"
                visible: agent.lastSyncText !== ""
                text: agent.lastSyncText
                font.pixelSize: 12
                horizontalAlignment: Text.AlignHCenter
            }

            Text {
                Layout.topMargin: 8
                text: "它能做什么"
                font.pixelSize: 16
                font.weight: Font.Bold
                color: page.textColor
            }
            Card {
                Repeater {
                    model: [
                        { icon: "notes", title: "每天一份读书日报", text: "「今天读了什么？」——时长、翻页、划线、想法一条流" },
                        { icon: "trending_outlined", title: "每周总结汇报", text: "「总结一下这周的阅读」——连续天数、节奏、读了哪几本" },
                        { icon: "visibility", title: "旁观你的阅读", text: "基于真实数据给观察：哪本书放下了、哪类金句划得最多" },
                        { icon: "format_quote", title: "帮你回味划线", text: "「上周划的金句里挑三条讲给我听」，随时翻阅" }
                    ]
                    delegate: RowLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 12
                        Rectangle {
                            Layout.alignment: Qt.AlignTop
                            implicitWidth: 32
                            implicitHeight: 32
                            radius: 8
                            color: Qt.rgba(0.74, 0.32, 0.23, 0.12)
                            AppIcon { anchors.centerIn: parent; name: modelData.icon; size: 18; color: page.accent }
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text { text: modelData.title; font.pixelSize: 14; font.weight: Font.DemiBold; color: page.textColor }
                            BodyText { text: modelData.text; font.pixelSize: 12 }
                        }
                    }
                }
            }
            BodyText {
                text: "安全说明：提示词里含云盘密钥，只发给你自己的 Agent；配置完成后，你可以在云盘服务商随时轮换应用密码或密钥。读书数据只在你和你的 Agent 之间，Wrenly不经手。"
                font.pixelSize: 12
            }
        }
    }
}
