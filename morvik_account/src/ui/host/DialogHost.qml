import QtQuick
import QtQuick.Controls
import Morvik.Ui

// The window's one host of the views that view models ask for through the UI
// host. A sheet or dialog (its root is a Popup) opens over the window; a page
// is pushed onto the navigator nearest to the request's `near` item (an
// ancestor that sets `hostsPages: true`), else onto `navigator`. Every view
// gets its request in the property `request` (and its kind as its object
// name, unless the request names one) and ends it with
// `request.accept(value)`; closing, popping or destroying the view in any
// other way ends it empty.
Item {
    id: host
    property Item navigator: null

    Component.onCompleted: UiHost.attachHost(host)
    Component.onDestruction: UiHost.detachHost(host)

    Connections {
        target: UiHost
        function onViewRequested(request) { host.show(request) }
    }

    function navigatorNear(item) {
        for (let candidate = item; candidate; candidate = candidate.parent) {
            if (candidate.hostsPages === true)
                return candidate
        }
        return host.navigator
    }

    // One component per kind of view, kept for the host's life: a view must
    // never outlive the component it was made from (the engine would collect
    // an unreferenced component while its view is still open).
    property var components: ({})

    function componentFor(source) {
        const key = source.toString()
        if (!host.components[key])
            host.components[key] = Qt.createComponent(source, Component.PreferSynchronous, host)
        return host.components[key]
    }

    function show(request) {
        const component = host.componentFor(request.source)
        if (component.status !== Component.Ready) {
            console.warn("DialogHost: cannot show " + request.kind + ": " + component.errorString())
            request.reject()
            return
        }
        const properties = Object.assign({ request: request, objectName: request.kind }, request.properties)
        if (request.page) {
            const navigator = host.navigatorNear(request.near)
            // The navigator makes the page and destroys it when it is popped.
            const page = navigator ? navigator.push(component, properties) : null
            if (!page) {
                console.warn("DialogHost: cannot push " + request.kind)
                request.reject()
                return
            }
            request.attachView(page)
            return
        }
        const view = component.createObject(host, properties)
        if (!view) {
            console.warn("DialogHost: cannot create " + request.kind)
            request.reject()
            return
        }
        request.attachView(view)
        const focusBefore = host.Window.activeFocusItem
        view.closed.connect(function() {
            UiHost.viewClosed(request, focusBefore)
            view.destroy()
        })
        view.open()
    }
}
