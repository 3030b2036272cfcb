#pragma once

#include "held_services.h"

#include "screens/screen_fixture.h"

#include <memory>

namespace wren::testing {

// The account kit's screens on the fake maker server, every seam they await
// held: the server's answers, the views, and through `gate` the desktop dialogs.
// The maker answers a feedback's uploads and its submission.
struct KitStage : kittest::ScreenFixture
{
    KitStage();

    bool idle() { return views.closeLateViews() && server.heldRequests() == 0; }

    // A small screenshot to attach.
    QString screenshot;
    wrenly::testing::HeldGate gate;
    HeldViews views{ui};
    wrenly::testing::HeldAnswers answers{server};
};

template<typename Screen>
struct OnKit : KitStage
{
    void close() { screen.reset(); }

    std::unique_ptr<Screen> screen = std::make_unique<Screen>();
};

} // namespace wren::testing
