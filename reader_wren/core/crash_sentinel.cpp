/*
 * Detects a run that ended without a clean shutdown by means of a small JSON marker on disk.
 * install() reads what the previous run left and then overwrites it; lifecycle changes rewrite it
 * as foreground or background, and an orderly quit deletes it. A readable marker found at the next
 * start is reported unless its state is "background".
 */
#include "crash_sentinel.h"

#include "core/platform/app_storage_paths.h"
#include "log/unified_log.h"
#include "utils/ordered_json.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>

namespace wren {

using morvik::OrderedJson;

namespace {

const QString kCrashSentinelTag = QStringLiteral("CrashSentinel");

// A member that must be text when present; "?" when absent or null.
QString textOrQuestionMark(const OrderedJson &marker, const char *key)
{
    const auto it = marker.find(key);
    if (it == marker.end() || it->is_null()) {
        return QStringLiteral("?");
    }
    // The throw is caught in reportPreviousRun(), which then logs a warning instead of a crash.
    if (!it->is_string()) {
        throw std::runtime_error(std::string("marker member ") + key + " is not text");
    }
    return morvik::toQString(it->get<std::string>());
}

} // namespace

// The run id is the start time in milliseconds written in hexadecimal: a clock at 255 would give
// "ff". The clock is kept by reference and must outlive the sentinel.
CrashSentinel::CrashSentinel(QString markerPath, QString version, morvik::Clock &clock)
    : m_markerPath(std::move(markerPath))
    , m_version(std::move(version))
    , m_clock(clock)
    , m_runId(QString::number(clock.nowMs(), 16))
{
}

QCoro::Task<std::unique_ptr<CrashSentinel>> CrashSentinel::install(QString version, morvik::DataFolders folders,
                                                                   morvik::Clock &clock)
{
    const QString folder = AppStoragePaths::resolveDataDirectory(folders);
    std::unique_ptr<CrashSentinel> sentinel(
        new CrashSentinel(QDir(folder).filePath(kMarkerFileName), std::move(version), clock));
    // Must come before write(), which replaces the marker the previous run left.
    sentinel->reportPreviousRun();
    sentinel->write(QStringLiteral("foreground"));
    co_return sentinel;
}

void CrashSentinel::observe(QGuiApplication &application)
{
    // With the sentinel as context object, Qt drops the connection when it is destroyed, so the
    // lambda cannot run on a dead object.
    connect(&application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        switch (state) {
        case Qt::ApplicationActive:
            didChangeAppLifecycleState(AppLifecycleState::resumed);
            break;
        case Qt::ApplicationInactive:
            didChangeAppLifecycleState(AppLifecycleState::inactive);
            break;
        case Qt::ApplicationHidden:
            didChangeAppLifecycleState(AppLifecycleState::hidden);
            break;
        case Qt::ApplicationSuspended:
            didChangeAppLifecycleState(AppLifecycleState::paused);
            break;
        }
    });
    connect(&application, &QCoreApplication::aboutToQuit, this,
            [this] { didChangeAppLifecycleState(AppLifecycleState::detached); });
}

void CrashSentinel::didChangeAppLifecycleState(AppLifecycleState state)
{
    switch (state) {
    case AppLifecycleState::resumed:
        write(QStringLiteral("foreground"));
        break;
    case AppLifecycleState::inactive:
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
        // A run that ends in this state is not reported at the next start.
        write(QStringLiteral("background"));
        break;
    case AppLifecycleState::detached:
        remove();
        break;
    }
}

void CrashSentinel::reportPreviousRun()
{
    QFile file(m_markerPath);
    if (!file.exists()) {
        return;
    }
    try {
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error(file.errorString().toStdString());
        }
        const QByteArray content = file.readAll();
        OrderedJson marker = OrderedJson::object();
        // An empty or blank file counts as an empty object: each member reads "?", which is not
        // "background", so the run is still reported.
        if (!content.trimmed().isEmpty()) {
            std::optional<OrderedJson> decoded = morvik::parseJson(content);
            if (!decoded || !decoded->is_object()) {
                throw std::runtime_error("marker is not a JSON object");
            }
            marker = std::move(*decoded);
        }
        // All three members are read before the state is judged, so a numeric sid ends in the
        // warning even when the state is "background".
        const QString sid = textOrQuestionMark(marker, "sid");
        const QString version = textOrQuestionMark(marker, "v");
        const QString state = textOrQuestionMark(marker, "state");
        if (state == QStringLiteral("background")) {
            return;
        }
        QString at = QStringLiteral("?");
        const auto ts = marker.find("ts");
        // Negative, fractional or non-numeric times leave "?". The sign is checked before the
        // unsigned read, where -1 would turn into a huge number, and the upper bound keeps the
        // value within qint64 for the conversion below.
        if (ts != marker.end() && ts->is_number_integer() && (ts->is_number_unsigned() || ts->get<qint64>() >= 0)
            && ts->get<quint64>() <= 8'640'000'000'000'000ULL) {
            at = QDateTime::fromMSecsSinceEpoch(ts->get<qint64>()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        // The three-argument arg() fills the places in one pass, so a "%2" inside sid is not
        // replaced in turn.
        morvik::UnifiedLog::crash(QStringLiteral("上次会话疑似异常退出（前台终止，进程未能留下现场）sid=%1 at=%2 v=%3")
                                      .arg(sid, at, version));
    } catch (const std::exception &error) {
        morvik::UnifiedLog::warn(kCrashSentinelTag, QStringLiteral("read previous marker failed: ") + QString::fromUtf8(error.what()));
    }
}

void CrashSentinel::write(const QString &state)
{
    OrderedJson marker = OrderedJson::object();
    marker["sid"] = morvik::toStd(m_runId);
    marker["ts"] = m_clock.nowMs();
    marker["state"] = morvik::toStd(state);
    marker["v"] = morvik::toStd(m_version);
    // QSaveFile replaces the file whole and syncs it to the disk before the rename.
    QSaveFile file(m_markerPath);
    // When opening or committing fails, the previous marker stays on disk with its older state.
    if (file.open(QIODevice::WriteOnly)) {
        file.write(morvik::dumpJson(marker));
        file.commit();
    }
}

void CrashSentinel::remove()
{
    if (QFile::exists(m_markerPath)) {
        QFile::remove(m_markerPath);
    }
}

} // namespace wren
