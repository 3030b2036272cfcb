#pragma once

#include "platform/clock.h"
#include "platform/data_folders.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <memory>

class QGuiApplication;

namespace wren {

enum class AppLifecycleState { resumed, inactive, hidden, paused, detached };

// Keeps "crash_sentinel.json" in the data folder saying whether the app is in
// the foreground. A start that finds a marker of a run that was last in the
// foreground reports that run as ended without a clean shutdown.
class CrashSentinel : public QObject
{
    Q_OBJECT
public:
    static inline const QString kMarkerFileName = QStringLiteral("crash_sentinel.json");

    // Checks the previous run's marker, then marks this run as in the foreground.
    static QCoro::Task<std::unique_ptr<CrashSentinel>> install(QString version, morvik::DataFolders folders,
                                                               morvik::Clock &clock = morvik::Clock::system());

    // Follows the application's state changes and its shutdown.
    void observe(QGuiApplication &application);
    // Writes are synchronous, so the file's last content always follows the
    // order of the lifecycle events; failures are swallowed and the next change writes again.
    void didChangeAppLifecycleState(AppLifecycleState state);

    QString markerPath() const { return m_markerPath; }
    QString runId() const { return m_runId; }

private:
    CrashSentinel(QString markerPath, QString version, morvik::Clock &clock);

    void reportPreviousRun();
    void write(const QString &state);
    void remove();

    QString m_markerPath;
    QString m_version;
    morvik::Clock &m_clock;
    QString m_runId;
};

} // namespace wren
