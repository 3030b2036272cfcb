#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace wren {

// Whether the keyboard is in a text field, for the shortcuts that must leave
// a field's keys alone.
class TextFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // `item`, or an item it lies in, is an editable text field.
    Q_INVOKABLE static bool isEditingText(QQuickItem *item);
};

} // namespace wren
