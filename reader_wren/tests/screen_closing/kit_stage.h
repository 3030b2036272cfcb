#pragma once

#include "held_services.h"

#include "screens/screen_fixture.h"

#include <memory>

namespace wren::testing {

// The account kit's screens on the fake maker server, every seam they await
// held: the server's answers, the views, and through `gate` the desktop
// dialogs; the preferences' writes are not held (`firstAwait`). The maker
// answers a feedback's uploads and its submission, and its configuration
// offers an optional update and a notice.
struct KitStage : kittest::ScreenFixture
{
    KitStage();

    bool idle()
    {
        clock.advance(kSettleStep);
        return views.closeLateViews() && server.heldRequests() == 0;
    }
    // Signs in as a@x.com.
    void signIn();

    // A small screenshot to attach.
    QString screenshot;
    wrenly::testing::HeldGate gate;
    HeldViews views{ui};
    wrenly::testing::HeldAnswers answers{server};
    wrenly::testing::FirstAwait firstAwait;
};

template<typename Screen>
struct OnKit : KitStage
{
    void close() { screen.reset(); }

    std::unique_ptr<Screen> screen = std::make_unique<Screen>();
};

// The same, signed in before the screen is made.
template<typename Screen>
struct SignedInKit : KitStage
{
    SignedInKit()
    {
        signIn();
        screen = std::make_unique<Screen>();
    }

    void close() { screen.reset(); }

    std::unique_ptr<Screen> screen;
};

} // namespace wren::testing
