/*
 * Wires the sync controller, the session log and the preferences to the screens' sync indicator.
 * The constructor installs two actions and a set of data sources on the indicator, then pushes the
 * current active flag and visual once, since signals report only later changes. After that, a
 * change of the controller's active state goes straight to the indicator, while the visual comes
 * by way of the tracker, whose signal leads to showVisual(). The destructor takes the actions and
 * sources out again and leaves the indicator inactive and hidden.
 */
#include "sync_indicator_feed.h"

#include "ui/host/ui_host.h"
#include "utils/detached_task.h"

#include <stdexcept>

namespace wren {

namespace {
const QString kSyncIndicatorTag = QStringLiteral("SyncIndicator");
} // namespace

SyncIndicatorFeed::SyncIndicatorFeed(SyncIndicator &indicator, ReaderSyncServices &sync, morvik::UiHost &ui,
                                     QObject *parent)
    : QObject(parent)
    , m_indicator(&indicator)
{
    ReaderSyncController &controller = sync.controller();
    // The tracker asks for the active state through a guarded pointer, so a destroyed controller
    // reads as inactive.
    m_tracker = std::make_unique<SyncVisualTracker>(
        controller.status(), [controller = QPointer<ReaderSyncController>(&controller)] {
            return controller && controller->isActive();
        },
        sync.clock());
    connect(m_tracker.get(), &SyncVisualTracker::visualChanged, this, &SyncIndicatorFeed::showVisual);
    // The captured reference holds whenever this runs, as the controller is the sender; the feed
    // as context ends the connection with itself.
    connect(&controller, &ReaderSyncController::activeChanged, this, [this, &controller] {
        if (m_indicator) {
            m_indicator->setActive(controller.isActive());
        }
    });

    indicator.setSyncNow([controller = QPointer<ReaderSyncController>(&controller)] {
        if (controller) {
            morvik::runDetached(controller->syncNow(), kSyncIndicatorTag);
        }
    });
    indicator.setShowHistory([ui = QPointer<morvik::UiHost>(&ui)] {
        if (ui) {
            morvik::UiView page{QUrl(kHistoryPage), {}, nullptr, true};
            // The page and the host are parameters, not captures: parameters are copied into the
            // coroutine's frame, while captures would end with this temporary lambda at the first
            // suspension.
            morvik::runDetached([](QPointer<morvik::UiHost> ui, morvik::UiView page) -> QCoro::Task<> {
                co_await ui->present(std::move(page));
            }(ui, std::move(page)),
                                kSyncIndicatorTag);
        }
    });
    SyncIndicator::Sources sources;
    sources.status = &controller.status();
    sources.recentPasses = [log = &sync.sessionLog()] { return log->recent(); };
    sources.lastSyncTexts = [preferences = &sync.preferences()] {
        QStringList texts;
        for (const QString &key : kLastSyncKeys) {
            if (const std::optional<QString> text = preferences->getString(key)) {
                texts.append(*text);
            } else if (preferences->contains(key)) {
                // A value of another type must not pass for "never synced", which is what a
                // missing key means here.
                throw std::runtime_error("the time of the last sync is not text");
            }
        }
        return texts;
    };
    indicator.setSources(std::move(sources));
    indicator.setActive(controller.isActive());
    showVisual();
}

SyncIndicatorFeed::~SyncIndicatorFeed()
{
    m_tracker->dispose();
    if (m_indicator) {
        m_indicator->setSyncNow({});
        m_indicator->setShowHistory({});
        m_indicator->setSources({});
        m_indicator->setActive(false);
        m_indicator->setVisual(SyncIndicator::Kind::Hidden);
    }
}

void SyncIndicatorFeed::showVisual()
{
    if (!m_indicator) {
        return;
    }
    const SyncVisual &visual = m_tracker->visual();
    switch (visual.kind) {
    case SyncVisualKind::hidden:
        m_indicator->setVisual(SyncIndicator::Kind::Hidden);
        break;
    case SyncVisualKind::spinner:
        m_indicator->setVisual(SyncIndicator::Kind::Spinner);
        break;
    case SyncVisualKind::success:
        m_indicator->setVisual(SyncIndicator::Kind::Success, visual.count);
        break;
    case SyncVisualKind::failure:
        m_indicator->setVisual(SyncIndicator::Kind::Failure);
        break;
    }
}

} // namespace wren
