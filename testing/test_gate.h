#pragma once

#include <QObject>
#include <QString>

namespace wren::testing {

// Holds a fake's coroutine until the test opens it; the word it is opened with
// lets the fake choose an outcome ("fail" and so on).
class TestGate : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    QString word() const { return m_word; }

    void open(const QString &word = {})
    {
        m_word = word;
        Q_EMIT opened();
    }

Q_SIGNALS:
    void opened();

private:
    QString m_word;
};

} // namespace wren::testing
