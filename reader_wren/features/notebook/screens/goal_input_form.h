#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace wren {

// The custom daily goal field: "保存" gives the minutes when the trimmed text
// is a whole number from 1 to 1440, else -1 and the error shows.
class GoalInputForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    using QObject::QObject;

    QString errorText() const { return m_errorText; }
    Q_INVOKABLE int submit(const QString &text);

Q_SIGNALS:
    void errorTextChanged();

private:
    QString m_errorText;
};

} // namespace wren
