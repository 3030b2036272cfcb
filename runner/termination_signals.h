#pragma once

#include <QObject>

namespace wren::runner {

// Turns SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed terminal) into a
// normal close of the window on the event loop, so the app's close handlers run
// and nothing unsaved is lost. Does nothing on platforms without these signals.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

Q_SIGNALS:
    void terminationRequested();

private:
    int m_readFd = -1;
};

} // namespace wren::runner
