#pragma once

namespace morvik {

class CloudConfigSync;
class MorvikLifecycle;
class ProviderContainer;

// Tells the cloud-credential owner about sign-ins and sign-outs. This base
// listens to nothing: the kit runs with it until the cloud-drive code supplies
// the real dispatcher.
class LifecycleDispatcher
{
public:
    LifecycleDispatcher(ProviderContainer &container, MorvikLifecycle &hooks, CloudConfigSync &cloudConfigSync)
        : m_container(container)
        , m_hooks(hooks)
        , m_cloudConfigSync(cloudConfigSync)
    {
    }
    virtual ~LifecycleDispatcher() = default;

    // Starts listening to the session state.
    virtual void attach() {}

protected:
    ProviderContainer &m_container;
    MorvikLifecycle &m_hooks;
    CloudConfigSync &m_cloudConfigSync;
};

} // namespace morvik
