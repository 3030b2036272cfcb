#pragma once

#include <QPointer>
#include <QQmlEngine>

namespace morvik {

// The one instance of `T` that QML reaches as a singleton (QML_SINGLETON):
// made and set by the composition root, replaceable in tests, owned by C++
// and never by the QML engine. `T` must not be constructible without
// arguments: QML would then make an instance of its own and never ask create().
//
//   class Foo : public QObject, public QmlSingleton<Foo> { Q_OBJECT QML_ELEMENT QML_SINGLETON … };
template<typename T>
class QmlSingleton
{
public:
    static T *instance() { return slot(); }
    static void setInstance(T *instance) { slot() = instance; }
    static T *create(QQmlEngine *, QJSEngine *)
    {
        QQmlEngine::setObjectOwnership(slot(), QQmlEngine::CppOwnership);
        return slot();
    }

private:
    static QPointer<T> &slot()
    {
        static QPointer<T> instance;
        return instance;
    }
};

} // namespace morvik
