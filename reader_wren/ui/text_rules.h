#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace wren {

// Text rules the views share, for QML. Lengths are UTF-16 code units, as the
// views count them; a cut never splits a surrogate pair.
class TextRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // `text` shortened to at most `maxUnits` units.
    Q_INVOKABLE static QString cut(const QString &text, int maxUnits);
    // Unicode white space removed at both ends, U+3000 and U+FEFF included.
    Q_INVOKABLE static QString trim(const QString &text);
    Q_INVOKABLE static bool isBlank(const QString &text);
    // `item`, or an item it lies in, is an editable text field.
    Q_INVOKABLE static bool isEditingText(QQuickItem *item);
};

} // namespace wren
