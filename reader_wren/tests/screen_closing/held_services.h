#pragma once

#include "screen_closing.h"

#include "core/database/app_database.h"
#include "ui/host/fake_ui_host.h"

#include <QVariant>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

namespace wren::testing {

using wrenly::testing::Hold;

// How far a scene's fake clock moves on each turn while it settles: time goes
// on after a screen closed, so what sleeps on the clock wakes.
constexpr std::chrono::milliseconds kSettleStep{100};

// The database's worker, kept busy: every statement sent after arm() waits
// behind it until release.
class HeldDatabase final : public Hold
{
public:
    explicit HeldDatabase(AppDatabase &database);
    // Lets the worker go: the database waits for its work when it goes.
    ~HeldDatabase() override;

    void arm() override;
    bool reached() const override;
    void release() override;

private:
    struct Latch
    {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };

    AppDatabase &m_database;
    std::shared_ptr<Latch> m_latch;
};

// The views a screen asks the fake UI host for: they stay open until release,
// which accepts each with `answer` (or, without one, closes it empty).
class HeldViews final : public Hold
{
public:
    explicit HeldViews(morvik::FakeUiHost &ui)
        : m_ui(ui)
    {
    }

    void arm() override { m_openAtArm = m_ui.open().size(); }
    bool reached() const override { return m_ui.open().size() > m_openAtArm; }
    void release() override;
    // Closes, empty, the views opened since; true when there were none.
    bool closeLateViews();

    std::optional<QVariant> answer;

private:
    morvik::FakeUiHost &m_ui;
    qsizetype m_openAtArm = 0;
};

} // namespace wren::testing
