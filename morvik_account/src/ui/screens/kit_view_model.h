#pragma once

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace morvik {

// A kit page's view model. `near` is the page's item: pages it opens are
// pushed onto the navigator around it (a desktop modal's own, or the window's).
class KitViewModel : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QObject *near READ near WRITE setNear NOTIFY nearChanged)

public:
    using QObject::QObject;

    QObject *near() const { return m_near; }
    void setNear(QObject *near)
    {
        m_near = near;
        Q_EMIT nearChanged();
    }

Q_SIGNALS:
    void nearChanged();

private:
    QPointer<QObject> m_near;
};

} // namespace morvik
