import QtQuick
import QtWebEngine
import QtWebChannel
import Wrenly.Reader

// Shows the reader page for a ReaderWebViewBridge and carries scripts, loads,
// console output and messages between the two.
Rectangle {
    id: root
    required property ReaderWebViewBridge bridge
    color: bridge.backgroundColor

    WebChannel {
        id: channel
        Component.onCompleted: channel.registerObject("tessel", root.bridge.channel)
    }

    WebEngineView {
        id: view
        anchors.fill: parent
        backgroundColor: "transparent"
        url: root.bridge.indexUrl
        webChannel: channel
        settings.javascriptEnabled: true
        settings.localContentCanAccessRemoteUrls: false
        settings.javascriptCanOpenWindows: false
        settings.pluginsEnabled: false

        Component.onCompleted: {
            // The web channel's client first, then the "tessel" global built on it;
            // the main frame only: a book's own frames never reach the bridge.
            const channelClient = WebEngine.script()
            channelClient.name = "qwebchannel"
            channelClient.sourceUrl = "qrc:///qtwebchannel/qwebchannel.js"
            channelClient.injectionPoint = WebEngineScript.DocumentCreation
            channelClient.worldId = WebEngineScript.MainWorld
            channelClient.runsOnSubFrames = false
            const tessel = WebEngine.script()
            tessel.name = "tessel"
            tessel.sourceCode = root.bridge.userScript
            tessel.injectionPoint = WebEngineScript.DocumentCreation
            tessel.worldId = WebEngineScript.MainWorld
            tessel.runsOnSubFrames = false
            userScripts.insert([channelClient, tessel])
            root.bridge.attachView()
        }
        Component.onDestruction: root.bridge.detachView()

        onContextMenuRequested: (request) => { request.accepted = true }
        onZoomFactorChanged: if (zoomFactor !== 1.0) zoomFactor = 1.0
        onJavaScriptConsoleMessage: (level, message, lineNumber, sourceId) => root.bridge.consoleMessage(level, message)
        onLoadingChanged: (request) => {
            if (request.status === WebEngineView.LoadSucceededStatus) {
                // A render process taken over from an earlier page reports no change of its pid.
                root.bridge.setRenderProcessPid(view.renderProcessPid)
                view.runJavaScript(root.bridge.userScript, function () { root.bridge.pageLoaded() })
            } else if (request.status === WebEngineView.LoadFailedStatus) {
                root.bridge.loadFailed(request.errorDomain + " " + request.errorString + " " + request.url, true)
            }
        }
        onRenderProcessTerminated: (terminationStatus, exitCode) => root.bridge.renderProcessExited(terminationStatus, exitCode)
        onRenderProcessPidChanged: root.bridge.setRenderProcessPid(view.renderProcessPid)

        Connections {
            target: root.bridge
            function onScriptRequested(requestId, source) {
                view.runJavaScript(source, function (result) { root.bridge.scriptFinished(requestId, result) })
            }
            function onReloadRequested() { view.reload() }
        }
    }
}
