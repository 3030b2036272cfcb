#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace morvik {

class CloudConfigSync;
class MorvikLifecycle;
class ProviderContainer;

// Turns the account session's changes into the cloud credential's lifecycle:
// an interactive log-in (the password is at hand) pulls the shared
// configuration, a logout forgets the local copy. Both calls start without
// waiting, so a logout may run while a log-in's pull is still on its way.
class LifecycleDispatcher : public QObject
{
    Q_OBJECT
public:
    LifecycleDispatcher(ProviderContainer &container, MorvikLifecycle &hooks, CloudConfigSync &cloudConfigSync);
    ~LifecycleDispatcher() override;

    // Starts listening to the session, handing it the current state at once.
    virtual void attach();

private:
    void onSessionChanged();

    ProviderContainer &m_container;
    MorvikLifecycle &m_hooks;
    CloudConfigSync &m_cloudConfigSync;
    std::optional<QString> m_lastUserId;
};

} // namespace morvik
