/*
 * Turns the live sync status and the local pass log into texts and rows for a QML page. The status
 * getters read status() afresh on every call, while the rows are held in m_entries and replaced by
 * reload(). The base class calls the two hooks at the bottom: a change of indicator always rereads
 * the log, a change of status does so just when a pass has ended. changed() announces the status
 * values, entriesChanged() the rows and the caption counted from them.
 */
#include "sync_history_view_model.h"

#include "sync_texts.h"

namespace wren {

using morvik::OrderedJson;
using morvik::SyncPhase;

namespace {

// A missing or non-numeric field reads as 0, so an incomplete log entry still yields a row.
double numberOf(const OrderedJson &entry, const char *key)
{
    const auto it = entry.find(key);
    return it != entry.end() && it->is_number() ? it->get<double>() : 0.0;
}

} // namespace

SyncHistoryViewModel::SyncHistoryViewModel(QObject *parent)
    : SyncScreenModel(parent)
{
}

SyncHistoryViewModel::Phase SyncHistoryViewModel::phase() const
{
    switch (status().phase) {
    case SyncPhase::syncing:
        return Phase::Syncing;
    case SyncPhase::ok:
        return Phase::Ok;
    case SyncPhase::failed:
        return Phase::Failed;
    case SyncPhase::idle:
        break;
    }
    return Phase::Idle;
}

QString SyncHistoryViewModel::statusText() const
{
    const morvik::SyncUiState state = status();
    // A state may carry no result; the default one stands in, so the branches below can read it
    // without a check.
    const morvik::SyncResult result = state.result.value_or(morvik::SyncResult{});
    switch (state.phase) {
    case SyncPhase::failed:
        return QStringLiteral("上次同步失败：")
            + (result.error ? SyncTexts::cut(*result.error, kErrorLimit) : QStringLiteral("未知原因"));
    case SyncPhase::ok:
        return QStringLiteral("上次同步成功 · 上传 %1 / 下载 %2").arg(result.pushed).arg(result.pulled);
    case SyncPhase::syncing:
        return QStringLiteral("正在同步…");
    case SyncPhase::idle:
        break;
    }
    // Reached when idle, where the text depends on whether a drive is configured.
    return isActive() ? QStringLiteral("云盘已连接，等待同步") : QStringLiteral("尚未配置云盘");
}

QString SyncHistoryViewModel::caption() const
{
    if (m_entries.isEmpty()) {
        return QStringLiteral("还没有同步记录。配置好云盘后，每次同步的来龙去脉都会留在这里");
    }
    return QStringLiteral("最近 %1 次 · 保留 30 天 · 只存本机，不上云").arg(m_entries.size());
}

void SyncHistoryViewModel::syncNow()
{
    // QML can call this at any moment, so the condition is tested again here. It includes
    // isActive(), which is false without an indicator, so the pointer is set on the next line.
    if (canSync()) {
        indicator()->syncNow();
    }
}

void SyncHistoryViewModel::reload()
{
    // Cleared before the indicator is looked up: without services the page ends up empty instead
    // of keeping old rows.
    m_entries.clear();
    if (SyncIndicator *sync = indicator()) {
        for (const OrderedJson &entry : sync->recentPasses()) {
            m_entries.append(entryRow(entry));
        }
    }
    Q_EMIT entriesChanged();
}

QVariantMap SyncHistoryViewModel::entryRow(const OrderedJson &entry)
{
    const auto okIt = entry.find("ok");
    // A missing or non-boolean "ok" counts as a failed pass.
    const bool ok = okIt != entry.end() && okIt->is_boolean() && okIt->get<bool>();
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(qint64(numberOf(entry, "ts")));
    const QString title = morvik::jsonText(entry, "trigger") + QStringLiteral(" · ")
        + SyncTexts::backendLabel(morvik::jsonText(entry, "backend"));
    // With pushed 3, pulled 1, skipped 0 and ms 1500 this gives "↑3 ↓1 · 跳过 0 · 1.5s". The casts
    // keep the counts free of a decimal part.
    const QString detail = ok ? QStringLiteral("↑%1 ↓%2 · 跳过 %3 · %4s")
                                    .arg(qint64(numberOf(entry, "pushed")))
                                    .arg(qint64(numberOf(entry, "pulled")))
                                    .arg(qint64(numberOf(entry, "skipped")))
                                    .arg(SyncTexts::seconds(numberOf(entry, "ms")))
                              : QStringLiteral("失败：") + SyncTexts::cut(morvik::jsonText(entry, "error"), kErrorLimit);
    return QVariantMap{{QStringLiteral("ok"), ok},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("time"), SyncTexts::passTime(time)},
                       {QStringLiteral("detail"), detail}};
}

void SyncHistoryViewModel::onIndicatorChanged()
{
    reload();
    Q_EMIT changed();
}

void SyncHistoryViewModel::onStatusChanged()
{
    // Remembers that a pass was seen running, so the log is reread once when it stops, whether it
    // ends ok, failed or idle. Repeated syncing signals do not reread it.
    if (status().phase == SyncPhase::syncing) {
        m_wasSyncing = true;
    } else if (m_wasSyncing) {
        m_wasSyncing = false;
        reload();
    }
    Q_EMIT changed();
}

} // namespace wren
