#pragma once

#include "agent_setup_prompt.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace wren {

class ScreenServices;

// What the agent access page reaches: the kit's credential, the last snapshot
// upload, the upload itself and the clipboard.
struct AgentAccessOps
{
    AgentAccessOps() = default;

    std::function<QCoro::Task<std::optional<morvik::CloudCredential>>()> currentCredential;
    std::function<std::optional<QDateTime>()> lastSyncAt;
    // True when the snapshot went up, false without a complete credential.
    std::function<QCoro::Task<bool>()> pushSnapshot;
    std::function<void(const QString &)> copyText;

    static AgentAccessOps forApp();
};

// "上次同步：3 月 7 日 09:05" in local time.
QString agentLastSyncText(const QDateTime &time);

// The page "AI Agent 接入": the set-up prompt for the user's own agent when a
// WebDAV or S3 drive is configured, a blocked card for a Baidu Pan drive,
// a set-up card otherwise, and a push of a fresh snapshot.
class AgentAccessViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QObject *services READ services WRITE setServices NOTIFY servicesChanged)
    // "loading", "prompt", "blocked" or "setup".
    Q_PROPERTY(QString block READ block NOTIFY changed)
    Q_PROPERTY(QString prompt READ prompt NOTIFY changed)
    Q_PROPERTY(bool canPush READ canPush NOTIFY changed)
    Q_PROPERTY(bool pushing READ pushing NOTIFY changed)
    Q_PROPERTY(QString lastSyncText READ lastSyncText NOTIFY changed)

public:
    explicit AgentAccessViewModel(QObject *parent = nullptr);

    QObject *services() const;
    void setServices(QObject *services);
    void setOps(AgentAccessOps ops);

    QString block() const { return m_block; }
    QString prompt() const { return m_prompt; }
    bool canPush() const { return m_block == QLatin1String("prompt") || m_block == QLatin1String("blocked"); }
    bool pushing() const { return m_pushing; }
    QString lastSyncText() const { return m_lastSyncText; }

    // Opening the page: logged, then loaded.
    Q_INVOKABLE void open();
    Q_INVOKABLE void copyPrompt();
    Q_INVOKABLE void pushNow();

    QCoro::Task<> reload();
    QCoro::Task<> pushTask();

Q_SIGNALS:
    void servicesChanged();
    void changed();

private:
    void showMessage(const QString &text, const QColor &background = QColor());

    QPointer<ScreenServices> m_services;
    AgentAccessOps m_ops;
    bool m_customOps = false;
    QString m_block = QStringLiteral("loading");
    QString m_prompt;
    bool m_pushing = false;
    QString m_lastSyncText;
};

} // namespace wren
