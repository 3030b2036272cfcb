/*
 * Drives the login, password reset, nickname, logout and deletion view models through their
 * coroutine flows, then checks what the user is shown and what the server was sent. A test queues
 * replies on the fixture's fake server and scripts the sheets' answers, waits for a flow to
 * finish, and reads the view model, the recorded snack bars and requests, and the session. Replies
 * and sheet answers have to be in place before the flow that uses them starts. The view models are
 * built without arguments yet work on the fixture's session and server, so they are created and
 * destroyed while the fixture is alive.
 */
#include "test_registry.h"

#include "screen_fixture.h"

#include "providers/session_notifier.h"
#include "services/session_storage.h"
#include "ui/screens/about_screen.h"
#include "ui/screens/account_info_screen.h"
#include "ui/screens/forgot_password_screen.h"
#include "ui/screens/login_screen.h"

using namespace morvik;
using kittest::formOf;
using wrenly::testing::FakeHttpServer;

namespace {

// A successful login reply. Later checks depend on its values: objectId returns as the sessionId
// of a deletion, token and email go out with it, and the nickname is the display name before any
// edit.
const char *kSessionJson = R"({"code":600,"msg":"ok","data":{"objectId":"s1","userid":"u1","appid":"1023",)"
                           R"("email":"a@x.com","nickname":"阿","token":"tok-1","deviceId":"d","state":1,)"
                           R"("encryptionSalt":"salt","createdAt":1,"updatedAt":2}})";

// The reply to the check of an address, with value deciding the next mode. The tip is spliced into
// the JSON unescaped, so it must not hold quotes or backslashes.
FakeHttpServer::Response emailStatus(int value, const std::string &tip = {})
{
    return FakeHttpServer::Response::json(R"({"code":600,"msg":"","data":{"value":)" + std::to_string(value)
                                          + R"(,"tip":")" + tip + R"("}})");
}

} // namespace

// Login, registration, password reset, the account's details and its deletion
// against the fake maker server.
class AccountScreensTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kittest::ScreenFixture> f;

    // Logs in through the real login call rather than by setting state, so the session holds what
    // kSessionJson carries. The login request is then cleared, which lets a test afterwards expect
    // an empty request list.
    void signIn()
    {
        f->server.enqueue("POST", "/api/account/login", FakeHttpServer::Response::json(kSessionJson));
        QCoro::waitFor(f->kit->session().login(QStringLiteral("a@x.com"), QStringLiteral("secret1")));
        QVERIFY(f->kit->isLoggedIn());
        f->server.clearRequests();
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and each row of a data table, so queued replies,
    // shown sheets and the session never carry over from one row to the next.
    void init() { f = std::make_unique<kittest::ScreenFixture>(); }
    // View models local to a test are already gone when this runs, so the fixture outlives them.
    void cleanup() { f.reset(); }

    // "继续" without the box ticked asks first; agreeing ticks it and checks
    // the address at once.
    void agreementThenEmailCheck()
    {
        LoginViewModel login;
        login.setEmail(QStringLiteral("  no-at-sign "));
        // The address is invalid on purpose. If the flow validated before asking for consent, the
        // error would show up even though the sheet was declined.
        f->ui.answer(QStringLiteral("LoginAgreementSheet"), false);
        QCoro::waitFor(login.submitFlow());
        QVERIFY(!login.agreed());
        QVERIFY(login.emailError().isEmpty());

        // The same invalid address is submitted again. This time the flow passes the sheet and
        // reaches the address check, which fails without sending a request.
        f->ui.answer(QStringLiteral("LoginAgreementSheet"), true);
        QCoro::waitFor(login.submitFlow());
        QVERIFY(login.agreed());
        QCOMPARE(login.emailError(), QStringLiteral("请输入有效邮箱"));
        QVERIFY(f->server.requests().empty());

        // The address contains a slash and a question mark, both of which have a meaning in a URL.
        // A fallback replies whatever path the request arrives at, so this test does not fix how
        // the address is encoded.
        f->server.setFallback([](const FakeHttpServer::Request &) { return emailStatus(3, "老用户"); });
        login.setEmail(QStringLiteral(" a/b?c@x.com "));
        QCoro::waitFor(login.submitFlow());
        QCOMPARE(login.mode(), AuthMode::Login);
        QCOMPARE(f->ui.snackBars.last().text, QStringLiteral("老用户"));
        // Three submits, two sheets: once agreed, the third goes straight to the address check.
        QCOMPARE(f->ui.shownKinds(), QStringList({QStringLiteral("LoginAgreementSheet"), QStringLiteral("LoginAgreementSheet")}));
    }

    // A value of 2 leads to login and 1 to registration. A reply without data leaves the user at
    // the address with an error, which is the server's msg if there is one and a fixed text
    // otherwise.
    void emailStatusChoosesTheMode_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("error");
        QTest::newRow("registered") << QByteArray(R"({"code":600,"data":{"value":2}})") << int(AuthMode::Login) << "";
        QTest::newRow("new") << QByteArray(R"({"code":600,"data":{"value":1}})") << int(AuthMode::Register) << "";
        // An empty data object still counts as an answer and leads to registration, unlike the
        // rows below, where data is absent altogether.
        QTest::newRow("value missing") << QByteArray(R"({"code":600,"data":{}})") << int(AuthMode::Register) << "";
        QTest::newRow("no data") << QByteArray(R"({"code":500,"msg":"服务维护中"})") << int(AuthMode::Email) << "服务维护中";
        QTest::newRow("no data, no msg") << QByteArray(R"({"code":500})") << int(AuthMode::Email) << "检查失败，请重试";
    }
    void emailStatusChoosesTheMode()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, mode);
        QFETCH(QString, error);
        // The bytes are captured by value, so the handler owns its copy for as long as the server
        // keeps it.
        f->server.setFallback([answer](const FakeHttpServer::Request &) {
            return FakeHttpServer::Response::json(answer.toStdString());
        });
        LoginViewModel login;
        // Agreeing up front keeps the sheet out of the way, so no answer has to be scripted.
        login.setAgreed(true);
        login.setEmail(QStringLiteral("a@x.com"));
        QCoro::waitFor(login.submitFlow());
        QCOMPARE(int(login.mode()), mode);
        QCOMPARE(login.emailError(), error);
        // Checked for the error rows too: a failed check must end the loading state as a
        // successful one does.
        QVERIFY(!login.loading());
    }

    // A registration the server refuses as already registered turns into a
    // login with the password still typed; the password goes out as typed and
    // reaches neither the log nor the preferences.
    void registerFallsBackToLoginThenLogsIn()
    {
        // Spaces at both ends and inside show up any trimming. The searches further down look for
        // the inner part, so they would also find a trimmed copy.
        const QString password = QStringLiteral("  pa ss 1 ");
        f->server.enqueue("GET", "/api/account/a@x.com/1023", emailStatus(1));
        // The server's wording differs from the snack bar expected below, which shows that the
        // view model puts its own text in place of this msg.
        f->server.enqueue("POST", "/api/account/register",
                          FakeHttpServer::Response::json(R"({"code":601,"msg":"该邮箱已注册，可以直接登录"})"));
        f->server.enqueue("POST", "/api/account/login", FakeHttpServer::Response::json(kSessionJson));
        LoginViewModel login;
        QSignalSpy done(&login, &LoginViewModel::done);
        login.setAgreed(true);
        login.setEmail(QStringLiteral("a@x.com"));
        QCoro::waitFor(login.submitFlow());
        QCOMPARE(login.mode(), AuthMode::Register);

        // Five characters, one short of the minimum. The missing nickname is reported by the same
        // submit, so one error does not hide the other, and nothing is sent.
        login.setPassword(QStringLiteral("12345"));
        QCoro::waitFor(login.submitFlow());
        QCOMPARE(login.passwordError(), QStringLiteral("密码至少6位"));
        QCOMPARE(login.nicknameError(), QStringLiteral("请输入昵称"));
        QCOMPARE(f->server.requestsTo("/api/account/register").size(), size_t(0));

        login.setPassword(password);
        login.setNickname(QStringLiteral(" 阿文 "));
        QCoro::waitFor(login.submitFlow());
        QCOMPARE(login.mode(), AuthMode::Login);
        QCOMPARE(f->ui.snackBars.last().text, QStringLiteral("该账号已注册过，请直接登录"));
        QCOMPARE(login.password(), password);
        QCOMPARE(formOf(f->server.requestsTo("/api/account/register").at(0)).at("nickname"), std::string("阿文"));
        // Falling back changes the mode but does not log in by itself; the user has to submit once
        // more.
        QVERIFY(done.isEmpty());

        // Nothing is typed between the two submits, so this login depends on the password having
        // survived the change of mode.
        QCoro::waitFor(login.submitFlow());
        QCOMPARE(done.size(), 1);
        QVERIFY(f->kit->isLoggedIn());
        QCOMPARE(formOf(f->server.requestsTo("/api/account/login").at(0)).at("password"), password.toStdString());
        QVERIFY(!f->logText().contains(QStringLiteral("pa ss 1")));
        // Preferences have to be flushed before the file is read; otherwise a password still
        // waiting to be written would go unnoticed.
        QCoro::waitFor(f->preferences->flush());
        QFile prefs(f->preferences->filePath());
        QVERIFY(prefs.open(QIODevice::ReadOnly));
        QVERIFY(!prefs.readAll().contains("pa ss 1"));
    }

    // Covers a refusal inside a normal HTTP reply and a gateway error whose body is not JSON. In
    // both cases the user reads a fixed text; the server's own msg is not passed on.
    void loginFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");
        QTest::newRow("refused") << 200 << QByteArray(R"({"code":602,"msg":"密码错误"})") << "邮箱或密码错误";
        QTest::newRow("server down") << 502 << QByteArray("<html>") << "网络异常，请稍后再试";
    }
    void loginFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        f->server.enqueue("GET", "/api/account/a@x.com/1023", emailStatus(2));
        f->server.setHandler("POST", "/api/account/login", [status, body](const FakeHttpServer::Request &) {
            return FakeHttpServer::Response::text(body.toStdString(), status, "application/json");
        });
        LoginViewModel login;
        login.setAgreed(true);
        login.setEmail(QStringLiteral("a@x.com"));
        QCoro::waitFor(login.submitFlow());
        // The first submit moves from the address to login because the status is 2. The second
        // finds the password empty and stops with an error on that field.
        QCoro::waitFor(login.submitFlow());
        QCOMPARE(login.passwordError(), QStringLiteral("请输入密码"));
        // Five characters would be too short for registration, but login sends them anyway: the
        // expected error is the one that follows the server's reply, not the one about length.
        login.setPassword(QStringLiteral("12345"));
        QCoro::waitFor(login.submitFlow());
        QCOMPARE(login.passwordError(), error);
        QVERIFY(!login.loading());
        QVERIFY(!f->kit->isLoggedIn());
    }

    // A code is sent, the countdown runs 60 → 0 and offers a resend; a wrong
    // code keeps the inputs; the right one resets and closes the page.
    void resetPasswordWithTheCountdown()
    {
        f->server.enqueue("POST", "/api/captcha/send", FakeHttpServer::Response::json(R"({"code":600})"));
        // Replies are served in the order queued, a wrong code first and then success. The
        // attempts that fail local checks must send nothing, or they would use up the first reply.
        f->server.enqueue("PUT", "/api/account/modify", FakeHttpServer::Response::json(R"({"code":605,"msg":"验证码错误"})"));
        f->server.enqueue("PUT", "/api/account/modify", FakeHttpServer::Response::json(R"({"code":600})"));
        ForgotPasswordViewModel reset;
        QSignalSpy done(&reset, &ForgotPasswordViewModel::done);
        reset.setEmail(QStringLiteral(" a@x.com "));
        QCoro::waitFor(reset.sendFlow());
        QCOMPARE(reset.step(), 1);
        QCOMPARE(reset.countdown(), 60);
        // The fixture's clock moves by hand, so a minute passes at once: 60 - 1 = 59, then 59 - 59
        // = 0. Five more seconds must not take it below zero, and no timer may stay active.
        f->clock.advance(std::chrono::seconds(1));
        QCOMPARE(reset.countdown(), 59);
        f->clock.advance(std::chrono::seconds(59));
        QCOMPARE(reset.countdown(), 0);
        f->clock.advance(std::chrono::seconds(5));
        QCOMPARE(reset.countdown(), 0);
        QCOMPARE(f->clock.activeTimerCount(), 0);

        // The fields are set by property name. QObject accepts an undeclared name as a new dynamic
        // property, so a name that no longer matches would leave the real field empty instead of
        // failing here.
        reset.setProperty("newPassword", QStringLiteral("12345"));
        QCoro::waitFor(reset.resetFlow());
        QCOMPARE(reset.captchaError(), QStringLiteral("请输入验证码"));
        QCOMPARE(reset.newPasswordError(), QStringLiteral("密码至少6位"));
        reset.setProperty("captcha", QStringLiteral(" 123456 "));
        reset.setProperty("newPassword", QStringLiteral("abcdef"));
        // Both entries are six characters long and differ in the last one, so the length check
        // passes and the mismatch is what gets reported.
        reset.setProperty("confirmation", QStringLiteral("abcdeg"));
        QCoro::waitFor(reset.resetFlow());
        QCOMPARE(reset.newPasswordError(), QStringLiteral("两次密码不一致"));
        reset.setProperty("confirmation", QStringLiteral("abcdef"));
        QCoro::waitFor(reset.resetFlow());
        QCOMPARE(reset.captchaError(), QStringLiteral("验证码错误或已过期"));
        QVERIFY(done.isEmpty());
        // Resubmitted without typing anything again, which works because the refusal left the code
        // and both passwords in place.
        QCoro::waitFor(reset.resetFlow());
        QCOMPARE(done.size(), 1);
        QCOMPARE(f->ui.snackBars.last().text, QStringLiteral("密码重置成功，请重新登录"));
        QCOMPARE(f->ui.snackBars.last().background, SnackBar::kSuccess);
        // Index 1 is the accepted attempt; index 0 is the one refused with the wrong code. The
        // form shows code and address without the spaces typed around them.
        const auto form = formOf(f->server.requestsTo("/api/account/modify").at(1));
        QCOMPARE(form.at("captcha"), std::string("123456"));
        QCOMPARE(form.at("email"), std::string("a@x.com"));
        QVERIFY(!f->logText().contains(QStringLiteral("abcdef")));
        QVERIFY(!f->logText().contains(QStringLiteral("123456")));
    }

    // Leaving the page during the countdown stops its timer.
    void closedResetPageStopsItsTimer()
    {
        f->server.enqueue("POST", "/api/captcha/send", FakeHttpServer::Response::json(R"({"code":600})"));
        // Held by pointer so that the page can be destroyed in the middle of the countdown, while
        // the clock is still there to be asked for its timers.
        auto reset = std::make_unique<ForgotPasswordViewModel>();
        reset->setEmail(QStringLiteral("a@x.com"));
        QCoro::waitFor(reset->sendFlow());
        QCOMPARE(f->clock.activeTimerCount(), 1);
        reset.reset();
        QCOMPARE(f->clock.activeTimerCount(), 0);
    }

    void nicknameEditAndLogout()
    {
        signIn();
        f->server.enqueue("PUT", "/api/account/updateNick", FakeHttpServer::Response::json(R"({"code":500})"));
        f->server.enqueue("PUT", "/api/account/updateNick",
                          FakeHttpServer::Response::json(R"({"code":600,"data":{"objectId":"s1","userid":"u1","email":"a@x.com","nickname":"新名字"}})"));
        // Built after signing in and kept through the edit. The name is saved by a separate form
        // object, so the new display name has to reach this one through the shared session.
        AccountInfoViewModel info;
        QCOMPARE(info.displayName(), QStringLiteral("阿"));
        NicknameForm form;
        QSignalSpy saved(&form, &NicknameForm::saved);
        form.setText(QStringLiteral("  新名字 "));
        QCoro::waitFor(form.saveFlow());
        QVERIFY(saved.isEmpty());
        QCOMPARE(f->ui.snackBars.last().text, QStringLiteral("修改失败，请重试"));
        // The text is not typed again: a failed save keeps it in the form, and the second request
        // carries it trimmed.
        QCoro::waitFor(form.saveFlow());
        QCOMPARE(saved.size(), 1);
        QCOMPARE(f->ui.snackBars.last().text, QStringLiteral("昵称已更新"));
        QCOMPARE(formOf(f->server.requestsTo("/api/account/updateNick").at(1)).at("nickname"), std::string("新名字"));
        QCOMPARE(info.displayName(), QStringLiteral("新名字"));
        QCOMPARE(info.letter(), QStringLiteral("新"));

        // The logout is confirmed in a sheet. Declining it must leave the session alone, so no
        // signout reply is queued yet.
        f->ui.answer(QStringLiteral("BoomMessageSheet"), false);
        QCoro::waitFor(info.logoutFlow());
        QVERIFY(f->kit->isLoggedIn());
        f->server.enqueue("POST", "/api/account/signout", FakeHttpServer::Response::json(R"({"code":600})"));
        f->ui.answer(QStringLiteral("BoomMessageSheet"), true);
        // The spy starts after the declined logout, so its count belongs to the confirmed one.
        QSignalSpy done(&info, &AccountInfoViewModel::done);
        QCoro::waitFor(info.logoutFlow());
        QVERIFY(!f->kit->isLoggedIn());
        QCOMPARE(done.size(), 1);
        QVERIFY(!info.loggedIn());
    }

    // Deletion names the stored account by e-mail, token and session id;
    // only a signed-in user gets the dialog.
    void deleteAccount()
    {
        // One view model serves the signed-out and the signed-in part, so whether someone is
        // logged in has to be looked up each time the flow runs.
        AboutViewModel about;
        QCoro::waitFor(about.deleteAccountFlow());
        QCOMPARE(f->ui.snackBars.last().text, QStringLiteral("你还没有登录，用不了"));
        QVERIFY(f->ui.shown.isEmpty());

        signIn();
        // An empty optional gives the sheet no result, which must count as a no: nothing is sent.
        // The check relies on signIn() having cleared its own request.
        f->ui.answer(QStringLiteral("DeleteAccountSheet"), std::nullopt);
        QCoro::waitFor(about.deleteAccountFlow());
        QVERIFY(f->server.requests().empty());

        // Deletion posts to logout, while ordinary signing out posts to signout. The two paths are
        // easy to mix up.
        f->server.enqueue("POST", "/api/account/logout", FakeHttpServer::Response::json(R"({"code":600})"));
        f->ui.answer(QStringLiteral("DeleteAccountSheet"), true);
        f->ui.answer(QStringLiteral("BoomMessageSheet"), true);
        QSignalSpy busy(&about, &AboutViewModel::changed);
        QCoro::waitFor(about.deleteAccountFlow());
        QVERIFY(!about.busy());
        QVERIFY(!f->kit->isLoggedIn());
        const auto form = formOf(f->server.requestsTo("/api/account/logout").at(0));
        QCOMPARE(form.at("email"), std::string("a@x.com"));
        QCOMPARE(form.at("sessionId"), std::string("s1"));
        QCOMPARE(form.at("token"), std::string("tok-1"));
        // The closing message may appear after the flow has returned, hence the wait. Three sheets
        // are the dismissed one, the confirmed one and this message.
        QVERIFY(f->waitUntil([&] { return f->ui.shown.size() == 3; }));
        QCOMPARE(f->ui.shown.last().properties.value(QStringLiteral("title")), QVariant(QStringLiteral("注销完成")));
    }

    // Here the server's own msg is shown as it stands, unlike a refused login, and the session
    // survives because the account still exists.
    void refusedDeletionShowsTheServersText()
    {
        signIn();
        f->server.enqueue("POST", "/api/account/logout", FakeHttpServer::Response::json(R"({"code":601,"msg":"账号存在未完成订单"})"));
        f->ui.answer(QStringLiteral("DeleteAccountSheet"), true);
        AboutViewModel about;
        QCoro::waitFor(about.deleteAccountFlow());
        QCOMPARE(f->ui.snackBars.last().text, QStringLiteral("账号存在未完成订单"));
        QVERIFY(f->kit->isLoggedIn());
    }
};

// Registers the class with the test runner. As Q_OBJECT is used in a source file, the matching
// .moc has to be included after the class.
WRENLY_TEST(AccountScreensTest)
#include "account_screens_test.moc"
