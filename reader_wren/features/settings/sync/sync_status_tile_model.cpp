/*
 * Builds the second line of a settings row from the sync state and, when idle, from a remembered
 * time of the last sync. The hooks of the base class refresh that time and then emit changed(), so
 * bindings read the new value. While a pass runs, status changes leave the time alone.
 */
#include "sync_status_tile_model.h"

#include "sync_texts.h"

namespace wren {

using morvik::SyncPhase;

SyncStatusTileModel::SyncStatusTileModel(QObject *parent)
    : SyncScreenModel(parent)
{
}

QString SyncStatusTileModel::subtitle() const
{
    const morvik::SyncUiState state = status();
    const morvik::SyncResult result = state.result.value_or(morvik::SyncResult{});
    switch (state.phase) {
    case SyncPhase::failed:
        return QStringLiteral("同步失败：") + SyncTexts::cut(result.error.value_or(QString()), kErrorLimit);
    case SyncPhase::ok:
        return QStringLiteral("已同步 · 上传 %1 / 下载 %2 条").arg(result.pushed).arg(result.pulled);
    case SyncPhase::syncing:
        return QStringLiteral("正在同步…");
    case SyncPhase::idle:
        break;
    }
    // Idle shows the remembered time, or the waiting text when no stored time could be parsed.
    return m_lastSync ? QStringLiteral("上次同步：") + SyncTexts::lastSyncTime(*m_lastSync)
                      : QStringLiteral("等待首次同步");
}

void SyncStatusTileModel::syncNow()
{
    // The request goes on whatever the phase is; without services nothing happens.
    if (SyncIndicator *sync = indicator()) {
        sync->syncNow();
    }
}

void SyncStatusTileModel::onIndicatorChanged()
{
    refreshLastSync();
    Q_EMIT changed();
}

void SyncStatusTileModel::onStatusChanged()
{
    // Also after a pass that moved nothing (it ends idle): its time is the
    // last sync too.
    if (status().phase != SyncPhase::syncing) {
        refreshLastSync();
    }
    Q_EMIT changed();
}

void SyncStatusTileModel::refreshLastSync()
{
    QStringList texts;
    try {
        texts = indicator() ? indicator()->lastSyncTexts() : QStringList{};
    } catch (const std::exception &) {
        // A time that cannot be read leaves the one shown before.
        return;
    }
    // Texts that do not parse are skipped and the latest of the rest wins: 20:50 and 21:07 on the
    // same day give 21:07. With none valid the result is empty and clears the time held before.
    std::optional<QDateTime> latest;
    for (const QString &text : texts) {
        const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (time.isValid() && (!latest || time > *latest)) {
            latest = time;
        }
    }
    m_lastSync = latest;
}

} // namespace wren
