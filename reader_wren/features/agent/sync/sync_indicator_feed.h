#pragma once

#include "reader_sync_services.h"
#include "sync_visual_tracker.h"

#include "ui/sync_indicator.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace morvik {
class UiHost;
}

namespace wren {

// Keeps the screens' sync indicator in step with the reader's cloud sync:
// whether a cloud drive is configured, what the compact indicators show, the
// state, passes and last sync times the sync screens read, the manual sync,
// and the sync history page that the shelf's badge opens.
class SyncIndicatorFeed : public QObject
{
    Q_OBJECT
public:
    static inline const QString kHistoryPage = QStringLiteral("qrc:/qt/qml/Wrenly/Ui/features/settings/sync/SyncHistoryPage.qml");
    // The keys under which the books and highlights engines keep the local
    // time of their last successful pass.
    static inline const QStringList kLastSyncKeys{QStringLiteral("books_last_sync_at"),
                                                  QStringLiteral("highlights_last_sync_at")};

    SyncIndicatorFeed(SyncIndicator &indicator, ReaderSyncServices &sync, morvik::UiHost &ui, QObject *parent = nullptr);
    // Leaves the indicator as it is when no sync is installed.
    ~SyncIndicatorFeed() override;

private:
    void showVisual();

    QPointer<SyncIndicator> m_indicator;
    std::unique_ptr<SyncVisualTracker> m_tracker;
};

} // namespace wren
