import QtQuick
import QtTest
import Morvik.Ui

// What the maker's server writes (announcements, promotions, the notice bar,
// update offers and their changelog) and the changelog sheet show as text:
// a picture tag in them neither fetches anything nor shows a local file.
TestCase {
    id: testCase
    name: "MakerTextsQuickTest"
    width: 1280
    height: 820
    visible: true
    when: windowShown

    DialogHost { id: dialogHost }

    Component {
        id: startupBar
        StartupBar {}
    }

    readonly property string screens: "qrc:/qt/qml/Morvik/Ui/src/ui/screens/"
    property string remotePicture
    property string localPicture

    function initTestCase() {
        remotePicture = testSupport.trapUrl("pixel.png")
        localPicture = testSupport.tallLocalPicture()
    }

    function tagged(label) {
        return label + "<img src=\"" + remotePicture + "\"><img src=\"" + localPicture + "\">"
    }

    function campaign() {
        return {
            id: "p1", type: "promo", title: tagged("标题"), subtitle: tagged("副标题"), image: "",
            pillText: tagged("限时"), highlights: [{ title: tagged("亮点"), desc: tagged("说明"), icon: "star" }],
            actionText: tagged("去看看"), actionUrl: "https://example.com/p1", detailText: tagged("细则"),
            detailUrl: "", dismissible: true
        }
    }

    function textsUnder(item, found) {
        if (item.textFormat !== undefined && typeof item.text === "string")
            found.push(item)
        for (let i = 0; i < item.children.length; ++i)
            textsUnder(item.children[i], found)
        return found
    }

    // Every text item that holds a tag shows it as it is: one line high,
    // no picture laid out, and nothing asked of the network.
    function expectShownAsText(root, atLeast) {
        wait(400)
        let tagged = 0
        for (const text of textsUnder(root, [])) {
            if (text.text.indexOf("<img") < 0)
                continue
            ++tagged
            verify(text.contentHeight < 100, text.text + " is " + text.contentHeight + " high")
        }
        verify(tagged >= atLeast, tagged + " tagged texts shown")
        compare(testSupport.trapConnections(), 0)
    }

    function openSheet(kind, url, properties) {
        UiHost.open(url, properties)
        tryVerify(function() { const s = findChild(dialogHost, kind); return s !== null && s.opened })
        return findChild(dialogHost, kind)
    }

    function closeSheet(sheet) {
        sheet.close()
        tryVerify(function() { return !sheet.visible })
    }

    function test_sheets_data() {
        return [
            { tag: "announcement", kind: "CampaignSheet", url: screens + "CampaignSheet.qml",
              properties: { campaign: campaign() }, texts: 7 },
            { tag: "announcement detail", kind: "CampaignDetailSheet", url: screens + "CampaignDetailSheet.qml",
              properties: { campaign: campaign() }, texts: 7 },
            { tag: "forced update with its error", kind: "UpdatePromptSheet", url: screens + "UpdatePromptSheet.qml",
              properties: { versionText: tagged("v"), changelog: "1. " + tagged("更快") + "\n- " + tagged("修复"),
                            forced: true, error: tagged("无法打开更新页面：") }, texts: 4 },
            { tag: "changelog", kind: "ChangelogSheet", url: screens + "ChangelogSheet.qml",
              properties: { version: "0.3.7", date: tagged("2025"), changelogUrl: "",
                            sections: [{ type: "fix", title: tagged("修复"), items: [tagged("书架")],
                                         lightColor: "#888888", darkColor: "#888888" }] }, texts: 3 },
            { tag: "update offer in a message sheet", kind: "BoomMessageSheet",
              url: "qrc:/qt/qml/Morvik/Ui/src/ui/widgets/BoomMessageSheet.qml",
              properties: { title: tagged("发现新版本"), message: tagged("更新内容"),
                            actionList: [{ label: tagged("去下载"), style: 0, value: true }] }, texts: 3 }
        ]
    }

    function test_sheets(data) {
        const sheet = openSheet(data.kind, data.url, data.properties)
        expectShownAsText(sheet.contentItem, data.texts)
        closeSheet(sheet)
    }

    function test_noticeBar() {
        const bar = createTemporaryObject(startupBar, testCase,
                                          { badge: tagged("!"), title: tagged("通知"), subtitle: tagged("详情"), pill: tagged("看看") })
        verify(bar !== null)
        expectShownAsText(bar, 4)
    }
}
