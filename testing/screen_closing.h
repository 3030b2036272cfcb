#pragma once

#include "fake_http_server.h"
#include "test_registry.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

// The screen-closing harness: a screen starts an awaited action, the action
// comes to wait on a hold (a fake whose answer the test keeps back), the
// screen is destroyed, then the hold lets go. Under AddressSanitizer a
// continuation that touches the destroyed screen fails its test.
namespace wrenly::testing {

// Something an action comes to wait on until the test lets it go.
class Hold
{
public:
    virtual ~Hold() = default;
    // From now on callers wait.
    virtual void arm() = 0;
    // An action waits here now.
    virtual bool reached() const = 0;
    // Every waiter goes on with the answer it would have had; later callers pass at once.
    virtual void release() = 0;
};

// The hold of a fake written for it: the fake's coroutine awaits pass().
class HeldGate final : public QObject, public Hold
{
    Q_OBJECT
public:
    using QObject::QObject;

    void arm() override { m_armed = true; }
    bool reached() const override { return m_waiting > 0; }
    void release() override;
    // Completes at once unless armed; else once released.
    QCoro::Task<> pass();

Q_SIGNALS:
    void released();

private:
    bool m_armed = false;
    int m_waiting = 0;
};

// For a seam with no fake to hold (a preferences write, a read that may
// answer at once): the screen closes at the action's first suspension, right
// after it started, before the event loop turns.
class FirstAwait final : public Hold
{
public:
    void arm() override {}
    bool reached() const override { return true; }
    void release() override {}
};

// The answers of a fake HTTP server: a request waits in the server until release.
class HeldAnswers final : public Hold
{
public:
    explicit HeldAnswers(FakeHttpServer &server)
        : m_server(server)
    {
    }

    void arm() override { m_server.holdAnswers(); }
    bool reached() const override { return m_server.heldRequests() > 0; }
    void release() override { m_server.releaseAnswers(); }

private:
    FakeHttpServer &m_server;
};

// One closing: `start` begins the action on a screen whose `hold` is armed;
// once the action waits there, `close` destroys the screen (its view model and
// whatever its page owns) and the hold lets go. The event loop then runs until
// `idle` answers true and nothing happened for a moment, so the continuations
// run before the services they use go. Fails the current test when the action
// never reaches the hold.
struct ScreenClosing
{
    std::function<void()> start;
    std::function<void()> close;
    // Called on each turn while settling; the scene may end views opened after
    // the release there. True when nothing of the scene is still at work.
    std::function<bool()> idle;
};

void closeWhileHeld(Hold &hold, const ScreenClosing &closing);

// One row of a table of screens and actions: the test area it belongs to (a
// CTest label), the screen, the action and what the row runs.
struct ScreenClosingRow
{
    QString area;
    QString screen;
    QString action;
    std::function<void()> run;
};

// The row of a scene's screen closed while `start(scene)` waits on the hold
// `holdOf(scene)` picks. A scene is made fresh for the row; it has `close()`,
// which destroys the screen with whatever its page owns, and `idle()`.
template<typename Scene, typename HoldOf, typename Start>
ScreenClosingRow row(const char *area, const char *screen, const char *action, HoldOf holdOf, Start start)
{
    return {QString::fromUtf8(area), QString::fromUtf8(screen), QString::fromUtf8(action), [holdOf, start] {
                Scene scene;
                ScreenClosing closing;
                closing.start = [&scene, &start] { start(scene); };
                closing.close = [&scene] { scene.close(); };
                closing.idle = [&scene] { return scene.idle(); };
                closeWhileHeld(holdOf(scene), closing);
            }};
}

// Picks a scene's hold by member: on(&Scene::database).
template<typename Member>
auto on(Member member)
{
    return [member](auto &scene) -> Hold & { return scene.*member; };
}

// A data-driven QtTest over the rows of one area: one test function, one
// data row per screen and action ("Screen/action").
class ScreenClosingTest : public QObject
{
    Q_OBJECT
public:
    ScreenClosingTest(QString area, const std::vector<ScreenClosingRow> &rows);

private Q_SLOTS:
    void closeDuringAction_data();
    void closeDuringAction();

private:
    QString m_area;
    const std::vector<ScreenClosingRow> &m_rows;
};

} // namespace wrenly::testing

// Registers the test `Name` over the rows of `table()` whose area is `area`.
#define WRENLY_SCREEN_CLOSING_TEST(Name, area, table)                                                                 \
    static const ::wrenly::testing::TestRegistration wrenlyClosingRegistration_##Name(#Name, [] {                     \
        return std::make_unique<::wrenly::testing::ScreenClosingTest>(QStringLiteral(area), table());               \
    });
