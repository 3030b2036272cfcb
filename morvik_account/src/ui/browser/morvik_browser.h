#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace morvik {

class UrlLauncher;

// The kit's link opener: links always open outside the app, in the desktop's
// browser or mail program. Links come from remote configuration and servers,
// so only http, https and mailto links are handed on; anything else (file:,
// javascript:, custom schemes that start local programs) is refused and logged.
class MorvikBrowser : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static MorvikBrowser &instance();
    static MorvikBrowser *create(QQmlEngine *, QJSEngine *);

    // The desktop's launcher; set once at start-up, replaced by tests.
    void setLauncher(UrlLauncher *launcher);

    // `title` is accepted for callers that name the page; it has no effect.
    // Never fails towards the caller: refusals and launch errors are logged.
    Q_INVOKABLE void open(const QString &url, const QString &title = QString());

private:
    // Private, so QML asks create() for the one instance rather than making its own.
    MorvikBrowser() = default;

    UrlLauncher *m_launcher = nullptr;
};

} // namespace morvik
