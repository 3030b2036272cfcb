/*
 * Tests how views and short messages shown on behalf of other code come to an end. For views, a
 * test calls present, gets hold of the DialogRequest, ends it in some way and checks what the
 * awaiting task received: a value, or empty. For snack bars, it moves a fake clock or destroys the
 * owner and checks what is still shown. Results of views arrive through the event loop, so the
 * tests poll for them, while the snack bar checks follow directly on the call.
 */
#include "test_registry.h"

#include "platform/fake_clock.h"
#include "ui/host/fake_ui_host.h"
#include "ui/host/qml_ui_host.h"
#include "ui/host/snack_bar_controller.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>

using namespace morvik;

namespace {

// The request's kind is expected to be the file name without its ending, here EditBookSheet.
const QUrl kSheet(QStringLiteral("qrc:/qt/qml/Test/EditBookSheet.qml"));

// Awaits `task` in the background and keeps what it resolved with.
struct Outcome
{
    // Kept apart from value, because an empty value is a proper result: a rejected view gives
    // resolved with no value, a pending one gives neither.
    bool resolved = false;
    std::optional<QVariant> value;
};

// The callback shares ownership of the outcome, so a result that arrives after the test has
// returned still has somewhere to go.
std::shared_ptr<Outcome> watch(QCoro::Task<std::optional<QVariant>> task)
{
    auto outcome = std::make_shared<Outcome>();
    QCoro::connect(std::move(task), qApp, [outcome](const std::optional<QVariant> &value) {
        outcome->resolved = true;
        outcome->value = value;
    });
    return outcome;
}

// Stands in for the window's DialogHost: keeps the requests it is handed.
struct RecordingDialogHost : QObject
{
    // A QPointer turns null when its request is deleted, so the list does not keep dangling
    // pointers.
    QList<QPointer<DialogRequest>> requests;

    explicit RecordingDialogHost(QmlUiHost &host)
    {
        // Attaching tells the host that there is a window to show views; a host without one
        // resolves its requests as empty.
        host.attachHost(this);
        connect(&host, &QmlUiHost::viewRequested, this, [this](DialogRequest *request) { requests.append(request); });
    }
};

} // namespace

class UiHostTest : public QObject
{
    Q_OBJECT

    FakeClock m_clock;

private Q_SLOTS:
    // However the view ends, whoever awaits it resumes: with the value it
    // accepted, or empty.
    void everyEndingResolves_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QVariant>("value");
        // An accepted view without a value gives an optional that holds an invalid QVariant. That
        // differs from a rejected view, whose optional is empty, hence the separate accepted
        // column.
        QTest::newRow("accepted") << QStringLiteral("accept") << true << QVariant(QStringLiteral("draft"));
        QTest::newRow("accepted without a value") << QStringLiteral("acceptEmpty") << true << QVariant();
        QTest::newRow("rejected") << QStringLiteral("reject") << false << QVariant();
        QTest::newRow("view destroyed") << QStringLiteral("destroyView") << false << QVariant();
        QTest::newRow("request destroyed") << QStringLiteral("destroyRequest") << false << QVariant();
    }
    void everyEndingResolves()
    {
        QFETCH(QString, ending);
        QFETCH(bool, accepted);
        QFETCH(QVariant, value);
        QmlUiHost host(m_clock);
        RecordingDialogHost dialogs(host);
        auto outcome = watch(host.present({kSheet, {{QStringLiteral("title"), QStringLiteral("A")}}, {}}));
        // Checked without running the event loop: the request must reach the window during the
        // call to present.
        QCOMPARE(dialogs.requests.size(), 1);
        DialogRequest *request = dialogs.requests.first();
        QCOMPARE(request->kind(), QStringLiteral("EditBookSheet"));
        QCOMPARE(request->properties().value(QStringLiteral("title")), QVariant(QStringLiteral("A")));

        auto *view = new QObject;
        request->attachView(view);
        if (ending == QLatin1String("accept")) {
            request->accept(QStringLiteral("draft"));
            request->reject(); // a late close changes nothing
        } else if (ending == QLatin1String("acceptEmpty")) {
            request->accept();
        } else if (ending == QLatin1String("reject")) {
            request->reject();
        } else if (ending == QLatin1String("destroyView")) {
            delete view;
            // Cleared so that the common delete below does nothing in this case instead of
            // deleting the view twice.
            view = nullptr;
        } else {
            delete request;
        }
        // The view also dies after the endings that were already decided, and this must not change
        // their result.
        delete view;
        QVERIFY(!outcome->resolved); // never inside the view's own handler
        QTRY_VERIFY(outcome->resolved);
        QCOMPARE(outcome->value.has_value(), accepted);
        // An empty optional and one with an invalid QVariant look the same here; the line above
        // tells them apart.
        QCOMPARE(outcome->value.value_or(QVariant()), value);
    }

    // With no window to show views, or when the host goes, nothing awaits forever.
    void noHostNeverHangs()
    {
        auto host = std::make_unique<QmlUiHost>(m_clock);
        auto unshown = watch(host->present({kSheet, {}, {}}));
        QTRY_VERIFY(unshown->resolved);
        QVERIFY(!unshown->value);

        auto dialogs = std::make_unique<RecordingDialogHost>(*host);
        auto open = watch(host->present({kSheet, {}, {}}));
        QCOMPARE(dialogs->requests.size(), 1);
        // The window side is still alive when the host goes, so it is the host's own end that has
        // to resolve the open request.
        host.reset();
        QTRY_VERIFY(open->resolved);
        QVERIFY(!open->value);
    }

    void fakeHostAnswersOrWaits()
    {
        FakeUiHost host;
        // Prepared answers are used up in the order they were given, one per view of that kind:
        // first 7, then an empty result. The third view finds none left and stays open.
        host.answer(QStringLiteral("EditBookSheet"), QVariant(7));
        host.answer(QStringLiteral("EditBookSheet"), std::nullopt);
        auto first = watch(host.present({kSheet, {}, {}}));
        auto second = watch(host.present({kSheet, {}, {}}));
        auto third = watch(host.present({kSheet, {}, {}}));
        QTRY_VERIFY(first->resolved && second->resolved);
        QCOMPARE(first->value, std::optional<QVariant>(7));
        QVERIFY(!second->value);
        QCOMPARE(host.open().size(), 1);
        QVERIFY(!third->resolved);
        host.open().first()->accept(QStringLiteral("late"));
        QTRY_VERIFY(third->resolved);
        QCOMPARE(third->value, std::optional<QVariant>(QStringLiteral("late")));
        // Views answered at once are recorded as well as the one that waited, hence three.
        QCOMPARE(host.shownKinds(), QStringList(3, QStringLiteral("EditBookSheet")));
    }
};

class SnackBarTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newMessageReplacesOldAndKeepsItsOwnTime()
    {
        FakeClock clock;
        SnackBarController bar(clock);
        int undone = 0;
        // The fields are text, duration, action label, action and owner.
        bar.show({QStringLiteral("已删除"), std::chrono::seconds(4), QStringLiteral("撤销"), [&] { ++undone; }, {}});
        clock.advance(std::chrono::seconds(3));
        bar.show({QStringLiteral("已触发云同步"), std::chrono::seconds(1), {}, {}, {}});
        QCOMPARE(bar.text(), QStringLiteral("已触发云同步"));
        QCOMPARE(bar.actionLabel(), QString());
        // Triggering closes the bar even though the message now shown has no action to run.
        bar.triggerAction(); // the replaced message's action is gone with it
        QCOMPARE(undone, 0);
        QVERIFY(!bar.isShown());

        bar.show({QStringLiteral("已触发云同步"), std::chrono::seconds(1), {}, {}, {}});
        // The message lasts up to, but not including, its full second: shown at 999 ms, gone at
        // 1000 ms.
        clock.advance(std::chrono::milliseconds(999));
        QVERIFY(bar.isShown());
        clock.advance(std::chrono::milliseconds(1));
        QVERIFY(!bar.isShown());
    }

    void actionRunsOnceEvenAfterItsPageIsGone()
    {
        FakeClock clock;
        SnackBarController bar(clock);
        int undone = 0;
        {
            QObject page;
            // A message with no owner outlives the page that showed it.
            bar.show({QStringLiteral("已删除"), std::chrono::seconds(4), QStringLiteral("撤销"), [&] { ++undone; }, {}});
        }
        QVERIFY(bar.isShown());
        bar.triggerAction();
        // The first call has closed the message and used its action, so this one finds nothing to
        // run.
        bar.triggerAction();
        QCOMPARE(undone, 1);
        QVERIFY(!bar.isShown());
    }

    void ownedMessageLeavesWithItsOwner()
    {
        FakeClock clock;
        SnackBarController bar(clock);
        auto page = std::make_unique<QObject>();
        bar.show({QStringLiteral("已保存"), std::chrono::seconds(4), {}, {}, page.get()});
        // Destroying the owner closes the message at once; the clock has not moved.
        page.reset();
        QVERIFY(!bar.isShown());

        // An owner dying after its message was replaced takes nothing with it.
        auto other = std::make_unique<QObject>();
        bar.show({QStringLiteral("一"), std::chrono::seconds(4), {}, {}, other.get()});
        bar.show({QStringLiteral("二"), std::chrono::seconds(4), {}, {}, {}});
        other.reset();
        QVERIFY(bar.isShown());
        QCOMPARE(bar.text(), QStringLiteral("二"));
    }
};

// Both classes declare Q_OBJECT in this .cpp file, so the generated moc code is included below,
// after their definitions.
WRENLY_TEST(UiHostTest)
WRENLY_TEST(SnackBarTest)
#include "ui_host_test.moc"
