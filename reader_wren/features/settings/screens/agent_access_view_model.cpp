/*
 * Decides from the stored credential which block the page shows, and uploads a reading snapshot on
 * request. open() installs the app's ops unless setOps() came first, then starts reload(), which
 * sets the block, the prompt and the sync time and announces them with one changed(). pushNow()
 * starts pushTask(), which ends with a reload() so that the page shows the new sync time. Both
 * coroutines can outlive the page, so they test a QPointer after waiting before they touch members
 * again.
 */
#include "agent_access_view_model.h"

#include "features/agent/reader_cloud_sync.h"
#include "features/library/screens/screen_support.h"
#include "morvik_account.h"
#include "ui/host/ui_host.h"
#include "ui/screen_services.h"
#include "utils/detached_task.h"

#include <QClipboard>
#include <QGuiApplication>

namespace wren {

namespace {
const QString kAgentAccessTag = QStringLiteral("AgentAccess");
// A failed push must not read as a success.
const QColor kFailureColor(0xD5, 0x48, 0x3A);
}

AgentAccessOps AgentAccessOps::forApp()
{
    AgentAccessOps ops;
    ops.currentCredential = &morvik::MorvikAccount::currentCredential;
    ops.lastSyncAt = []() -> std::optional<QDateTime> {
        ReaderCloudSync *sync = ReaderCloudSync::instance();
        return sync ? sync->configStore().lastSyncAt() : std::nullopt;
    };
    // Without a sync instance the && stops before the wait and gives false, which pushTask()
    // reports as an incomplete drive.
    ops.pushSnapshot = []() -> QCoro::Task<bool> {
        ReaderCloudSync *sync = ReaderCloudSync::instance();
        co_return sync && co_await sync->pushSnapshot();
    };
    ops.copyText = [](const QString &text) { QGuiApplication::clipboard()->setText(text); };
    return ops;
}

QString agentLastSyncText(const QDateTime &time)
{
    // Converted once, so that date and time belong to the same zone: 23:30 UTC on 6 March reads "3
    // 月 7 日 07:30" at UTC+8.
    const QDateTime local = time.toLocalTime();
    return QStringLiteral("上次同步：%1 月 %2 日 %3")
        .arg(local.date().month())
        .arg(local.date().day())
        .arg(local.time().toString(QStringLiteral("HH:mm")));
}

AgentAccessViewModel::AgentAccessViewModel(QObject *parent)
    : QObject(parent)
{
}

QObject *AgentAccessViewModel::services() const
{
    return m_services;
}

void AgentAccessViewModel::setServices(QObject *services)
{
    m_services = qobject_cast<ScreenServices *>(services);
    Q_EMIT servicesChanged();
}

void AgentAccessViewModel::setOps(AgentAccessOps ops)
{
    m_ops = std::move(ops);
    // Also set when open() installs the app's ops, so opening again keeps the same ones.
    m_customOps = true;
}

void AgentAccessViewModel::open()
{
    if (!m_customOps) {
        setOps(AgentAccessOps::forApp());
    }
    morvik::UnifiedLog::behavior(QStringLiteral("agent_page_open"));
    morvik::runDetached(reload(), kAgentAccessTag);
}

QCoro::Task<> AgentAccessViewModel::reload()
{
    QPointer self(this);
    const std::optional<QDateTime> lastSync = m_ops.lastSyncAt ? m_ops.lastSyncAt() : std::nullopt;
    // A copy in this frame keeps the function's captures alive while its coroutine is suspended,
    // even if the page is destroyed or setOps() replaces the ops.
    const auto current = m_ops.currentCredential;
    std::optional<morvik::CloudCredential> credential;
    try {
        if (current) {
            credential = co_await current();
        }
    } catch (const std::exception &error) {
        // The credential stays empty after a failure, so the page falls through to "setup".
        morvik::UnifiedLog::warn(kAgentAccessTag, QStringLiteral("credential unreadable: ") + errorText(error));
    }
    if (!self) {
        co_return;
    }
    m_lastSyncText = lastSync ? agentLastSyncText(*lastSync) : QString();
    // Cleared first, so that a prompt with the secrets of an earlier drive does not remain when
    // the drive is no longer ready.
    m_prompt.clear();
    // isReady() accepts complete WebDAV and S3 credentials, so the second branch is left with
    // complete ones of another type. The order matters, as isComplete() holds in both.
    if (credential && ReaderCloudCliPath::isReady(*credential)) {
        m_prompt = ReaderCloudCliPath::buildPrompt(AgentCloudInfo(*credential)).value_or(QString());
        m_block = QStringLiteral("prompt");
    } else if (credential && credential->isComplete()) {
        m_block = QStringLiteral("blocked");
    } else {
        m_block = QStringLiteral("setup");
    }
    Q_EMIT changed();
}

void AgentAccessViewModel::copyPrompt()
{
    if (m_prompt.isEmpty() || !m_ops.copyText) {
        return;
    }
    m_ops.copyText(m_prompt);
    morvik::UnifiedLog::behavior(QStringLiteral("agent_prompt_copy"));
    showMessage(QStringLiteral("已复制，去粘贴给你的 AI Agent"));
}

void AgentAccessViewModel::showMessage(const QString &text, const QColor &background)
{
    if (!m_services) {
        return;
    }
    morvik::SnackBar snackBar;
    snackBar.text = text;
    snackBar.duration = std::chrono::seconds(4);
    snackBar.owner = this;
    snackBar.background = background;
    m_services->ui().showSnackBar(std::move(snackBar));
}

void AgentAccessViewModel::pushNow()
{
    morvik::runDetached(pushTask(), kAgentAccessTag);
}

QCoro::Task<> AgentAccessViewModel::pushTask()
{
    const auto push = m_ops.pushSnapshot;
    // A second press during an upload ends here. Nothing suspends between this test and setting
    // the flag.
    if (m_pushing || !push) {
        co_return;
    }
    QPointer self(this);
    m_pushing = true;
    Q_EMIT changed();
    // Stays null on success, which isNull() below tells apart from an error text that is merely
    // empty.
    QString failure;
    try {
        if (!co_await push()) {
            failure = QStringLiteral("还没有配置完整的云盘");
        }
    } catch (const std::exception &error) {
        failure = errorText(error);
    }
    if (!self) {
        co_return;
    }
    if (failure.isNull()) {
        showMessage(QStringLiteral("已把最新读书快照推到云盘"));
    } else {
        showMessage(QStringLiteral("推送失败：") + failure, kFailureColor);
    }
    // Reset before the reload, so that the page does not show a push in progress while the
    // credential is read.
    m_pushing = false;
    Q_EMIT changed();
    co_await reload();
}

} // namespace wren
