import QtQuick
import QtQuick.Controls
import QtTest
import Morvik.Ui
import Wrenly.Ui

// The cloud drive page as a reader uses it: pick a kind, fill the form, see
// the secret masked until the eye is pressed, and the buttons of that kind.
TestCase {
    id: testCase
    name: "CloudSyncPageQuickTest"
    width: 900
    height: 820
    visible: true
    when: windowShown

    Component {
        id: pageComponent
        CloudSyncSettingsPage { width: testCase.width; height: testCase.height }
    }

    function typeInto(field, text) {
        field.forceActiveFocus()
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function test_aFormFromChooserToButtons() {
        const page = createTemporaryObject(pageComponent, testCase)
        tryVerify(function() { return findChild(page, "typeCards").visible })
        verify(!findChild(page, "formPanel").visible)
        verify(!findChild(page, "actionBar").visible)

        mouseClick(findChild(page, "typeCard_webdav"))
        tryVerify(function() { return findChild(page, "formPanel").visible })
        verify(findChild(page, "actionBar").visible)
        compare(findChild(page, "saveButton").text, "保存并启用WebDAV")

        const password = findChild(page, "field_password")
        typeInto(password, "a b")
        compare(password.echoMode, TextInput.Password)
        verify(password.inputMethodHints & Qt.ImhSensitiveData)
        mouseClick(password, password.width - 60, password.height / 2)
        tryCompare(password, "echoMode", TextInput.Normal)
        compare(password.text, "a b")

        // Another kind clears the form; S3 brings its own save label.
        mouseClick(findChild(page, "typeCard_s3"))
        tryCompare(findChild(page, "saveButton"), "text", "保存并启用S3 对象存储")
        compare(findChild(page, "field_secretKey").text, "")

        // The model changed from outside (a link, a reload) shows at once.
        findChild(page, "cloudSyncModel").selectAdapter("webdav")
        tryVerify(function() { return findChild(page, "field_serverUrl").visible })

        // An incomplete form is not tested.
        mouseClick(findChild(page, "testButton"))
        wait(50)
        verify(!findChild(page, "testResultRow").visible)

        // Gone before the window is, with a frame between: Qt Quick leaks the
        // textures of painted items still in the scene when its window goes.
        page.destroy()
        waitForRendering(testCase)
    }
}
