/*
 * Tests the account code in three layers: the session storage, the service that sends requests
 * over HTTP, and the notifier that publishes the signed-in state. Each test gets new objects from
 * init(), built on a KitFixture that supplies the fake server, preferences, credential store,
 * clock and configuration; cleanup() releases them in the reverse order, upper layers first. A
 * test that needs a reply queues it on the fake server before making the call. It then runs the
 * coroutine to its end, with waitFor where a value is expected and with settle where the failure
 * itself is examined, and compares what was stored, sent or published.
 */
#include "test_registry.h"

#include "kit_fixture.h"
#include "network/api_error.h"
#include "network/http_host.h"
#include "platform/platform_identity.h"
#include "providers/account_error.h"
#include "providers/session_notifier.h"
#include "services/account_service.h"
#include "services/session_storage.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

using namespace morvik;
using wrenly::testing::FakeHttpServer;

namespace {

const char *kSessionJson = R"({"code":600,"msg":"ok","data":{"objectId":"s1","userid":"u1","appid":"1023",)"
                           R"("email":"a@x.com","nickname":"阿","token":"tok-1","deviceId":"d","state":1,)"
                           R"("encryptionSalt":"salt","createdAt":1,"updatedAt":2}})";

// Reads a form body into a map so that tests can look fields up by name. A key that occurs twice
// keeps its last value.
std::map<std::string, std::string> formOf(const FakeHttpServer::Request &request)
{
    std::map<std::string, std::string> form;
    // QUrlQuery leaves "+" alone, while a form may write a space that way, so it is replaced
    // before decoding. The order matters: a real plus sign arrives as %2B, is decoded only in the
    // loop and so survives. Both "pw+1" and "pw%201" end up as "pw 1".
    const QUrlQuery query(QString::fromStdString(request.body).replace(QLatin1Char('+'), QLatin1Char(' ')));
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        form[key.toStdString()] = value.toStdString();
    }
    return form;
}

// Answers one request and keeps its request line exactly as it arrived.
class RawRequestLine : public QObject
{
public:
    RawRequestLine()
    {
        // No port is given, so the system picks a free one; baseUrl() asks the server for it and
        // is usable only after this call.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            // The socket is also the context object, so the handler is dropped together with the
            // socket it captures.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                m_buffer += socket->readAll();
                // The request may arrive in several pieces, so the bytes are gathered until the
                // empty line that ends the headers. A GET has no body to wait for after it.
                if (m_buffer.contains("\r\n\r\n")) {
                    line = m_buffer.left(m_buffer.indexOf("\r\n"));
                    const QByteArray body = R"({"code":600,"msg":"","data":{"value":2,"tip":""}})";
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                                  "Content-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Bytes still waiting to be written are sent before the connection closes, so
                    // the reply is not cut short.
                    socket->disconnectFromHost();
                }
            });
        });
    }
    QUrl baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort())); }

    // Empty until the headers have arrived in full; then the method, the path as encoded by the
    // client and the HTTP version, without the line end.
    QByteArray line;

private:
    QTcpServer m_server;
    QByteArray m_buffer;
};

} // namespace

// Covers what a session looks like at rest: how tolerant the reader is, where the token lives, and
// that the device id and the flags last beyond one SessionStorage object.
class SessionStorageTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kittest::KitFixture> f;
    std::unique_ptr<SessionStorage> storage;

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<kittest::KitFixture>();
        storage = std::make_unique<SessionStorage>(*f->preferences, f->credentials, f->clock, QStringLiteral("1023"));
    }
    void cleanup()
    {
        // The storage was built on the fixture's preferences, credentials and clock, so it goes
        // before them.
        storage.reset();
        f.reset();
    }

    // In readable rows -1 marks a number that is absent or has the wrong type. Rows that are not
    // readable carry filler in the last three columns, which the test does not compare. In the
    // first row the objectId "42" comes from the numeric _id, and the state 7 from a string.
    void readsStoredSessionsLeniently_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("objectId");
        QTest::addColumn<qint64>("state");
        QTest::addColumn<qint64>("createdAt");
        QTest::newRow("_id fallback") << QByteArray(R"({"_id":42,"state":"7"})") << true << "42" << qint64(7)
                                      << qint64(-1);
        // The fraction is cut off: 7.9 gives 7, not 8.
        QTest::newRow("real state") << QByteArray(R"({"objectId":"o","state":7.9,"createdAt":5})") << true << "o"
                                    << qint64(7) << qint64(5);
        QTest::newRow("word state") << QByteArray(R"({"state":"x"})") << true << "" << qint64(-1) << qint64(-1);
        QTest::newRow("bool state") << QByteArray(R"({"state":true})") << true << "" << qint64(-1) << qint64(-1);
        // A number is accepted as an id but not as an e-mail: here the whole record counts as
        // unreadable instead of losing one field.
        QTest::newRow("number e-mail") << QByteArray(R"({"email":5})") << false << "" << qint64(0) << qint64(0);
        QTest::newRow("not JSON") << QByteArray("{oops") << false << "" << qint64(0) << qint64(0);
        QTest::newRow("array") << QByteArray("[]") << false << "" << qint64(0) << qint64(0);
    }
    void readsStoredSessionsLeniently()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, readable);
        QFETCH(QString, objectId);
        QFETCH(qint64, state);
        QFETCH(qint64, createdAt);
        // The text is written straight to the preferences, past saveSession(), so the reader meets
        // exactly the bytes of the row.
        QCoro::waitFor(f->preferences->setString(QLatin1String(SessionStorage::kSessionKey), QString::fromUtf8(stored)));
        const auto session = QCoro::waitFor(storage->getSession());
        QCOMPARE(session.has_value(), readable);
        if (readable) {
            QCOMPARE(session->objectId, objectId);
            QCOMPARE(session->state, state);
            QCOMPARE(session->createdAt, createdAt);
        } else {
            // An unreadable record is left as it was.
            QCOMPARE(f->preferences->getString(QLatin1String(SessionStorage::kSessionKey)), QString::fromUtf8(stored));
        }
    }

    void savedSessionKeepsItsTokenInTheCredentialStoreOnly()
    {
        AccountSession session;
        session.objectId = QStringLiteral("s1");
        session.email = QStringLiteral("a@x.com");
        session.token = QStringLiteral("secret-token");
        QCoro::waitFor(storage->saveSession(session));
        const QString stored = *f->preferences->getString(QLatin1String(SessionStorage::kSessionKey));
        QVERIFY(!stored.contains(QStringLiteral("secret-token")));
        // The comparison is on the exact text, so it also fixes the order of the fields and the
        // values of unset ones: empty strings and -1. No token field is written, not even an empty
        // one.
        QCOMPARE(stored, QStringLiteral(R"({"objectId":"s1","userid":"","appid":"","email":"a@x.com","nickname":"",)"
                                        R"("deviceId":"","state":-1,"encryptionSalt":"","createdAt":-1,"updatedAt":-1})"));
        // The session read back equals the saved one including its token, which the JSON above
        // lacks, so reading has to join both stores again.
        QCOMPARE(QCoro::waitFor(storage->getSession()), std::optional<AccountSession>(session));
        QCoro::waitFor(storage->clearSession());
        QVERIFY(!QCoro::waitFor(storage->getSession()));
        // Clearing has to empty the credential store as well, or the token would outlive the
        // session it belongs to.
        QVERIFY(f->credentials.values().isEmpty());
    }

    void tokenLeftInPreferencesMovesToTheCredentialStoreOnce()
    {
        QCoro::waitFor(f->preferences->setString(QLatin1String(SessionStorage::kSessionKey),
                                                 QStringLiteral(R"({"objectId":"s1","email":"a@x.com","token":"old-tok"})")));
        // Reading alone triggers the move: the caller already gets the token, the credential store
        // receives it and the record is rewritten without it.
        const auto first = QCoro::waitFor(storage->getSession());
        QCOMPARE(first->token, QStringLiteral("old-tok"));
        QVERIFY(!f->preferences->getString(QLatin1String(SessionStorage::kSessionKey))->contains(QStringLiteral("old-tok")));
        QCOMPARE(f->credentials.values().value(QLatin1String(SessionStorage::kTokenKey)), QStringLiteral("old-tok"));

        // A later token change is not undone by the migration running again.
        QCoro::waitFor(f->credentials.write(QLatin1String(SessionStorage::kTokenKey), QStringLiteral("new-tok")));
        QCOMPARE(QCoro::waitFor(storage->getSession())->token, QStringLiteral("new-tok"));
    }

    void failedTokenMoveKeepsTheRecordAsItWas()
    {
        const QString record = QStringLiteral(R"({"objectId":"s1","token":"old-tok"})");
        QCoro::waitFor(f->preferences->setString(QLatin1String(SessionStorage::kSessionKey), record));
        // The token may leave the record only after the credential store has taken it. With writes
        // failing, the read fails too and the record must stay the same to the letter, or the only
        // copy of the token would be gone.
        f->credentials.setFailing(true);
        QVERIFY(!kittest::settle(storage->getSession()).ok());
        QCOMPARE(f->preferences->getString(QLatin1String(SessionStorage::kSessionKey)), record);
    }

    void deviceIdIsCreatedOnceEvenForConcurrentCallers()
    {
        // Both calls are made before either result is awaited, so the second may find the first
        // still at work; two ids made independently would differ in the comparison below.
        auto first = storage->getDeviceId();
        auto second = storage->getDeviceId();
        const QString a = QCoro::waitFor(std::move(first));
        const QString b = QCoro::waitFor(std::move(second));
        QCOMPARE(a, b);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(a).hasMatch());
        // A second storage object over the same stores returns the same id, so the id is really
        // kept and not just remembered by the first object.
        SessionStorage again(*f->preferences, f->credentials, f->clock, QStringLiteral("1023"));
        QCOMPARE(QCoro::waitFor(again.getDeviceId()), a);
    }

    void flagsStaySet()
    {
        const QString key = QStringLiteral("morvik_account_privacy_1_1023");
        QVERIFY(!QCoro::waitFor(storage->getFlag(key)));
        QCoro::waitFor(storage->setFlag(key));
        // The next Preferences object reads the same file, so the flag has to be on disk by then;
        // without the flush it might exist in memory only.
        QCoro::waitFor(f->preferences->flush());
        Preferences reloaded(f->preferences->filePath());
        SessionStorage restarted(reloaded, f->credentials, f->clock, QStringLiteral("1023"));
        QVERIFY(QCoro::waitFor(restarted.getFlag(key)));
    }
};

// Runs the service against the fake server with a real HttpHost and SessionStorage, so a test can
// check both the form that went out and the session that was kept.
class AccountServiceTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kittest::KitFixture> f;
    std::unique_ptr<HttpHost> host;
    std::unique_ptr<SessionStorage> storage;
    std::unique_ptr<AccountService> service;

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<kittest::KitFixture>();
        host = std::make_unique<HttpHost>(f->config.apiBaseUrl);
        storage = std::make_unique<SessionStorage>(*f->preferences, f->credentials, f->clock, QStringLiteral("1023"));
        service = std::make_unique<AccountService>(f->config, host->client(), *storage);
    }
    void cleanup()
    {
        // The service was built from the host's client and the storage, so it is released before
        // both.
        service.reset();
        storage.reset();
        host.reset();
        f.reset();
    }

    void loginSendsTheFormAndStoresOnlyASuccessfulSession()
    {
        // The replies are used up in this order: success without data, refusal with data, then
        // success with a full session. Only the last one may be stored.
        f->server.enqueue("POST", "/api/account/login", FakeHttpServer::Response::json(R"({"code":600,"msg":"ok"})"));
        f->server.enqueue("POST", "/api/account/login",
                          FakeHttpServer::Response::json(R"({"code":601,"msg":"密码错误","data":{"objectId":"s"}})"));
        f->server.enqueue("POST", "/api/account/login", FakeHttpServer::Response::json(kSessionJson));

        const auto noData = QCoro::waitFor(service->login(QStringLiteral("a@x.com"), QStringLiteral("pw 1")));
        QCOMPARE(noData.code, qint64(600));
        QVERIFY(!noData.data);
        const auto refused = QCoro::waitFor(service->login(QStringLiteral("a@x.com"), QStringLiteral("pw 1")));
        QCOMPARE(refused.code, qint64(601));
        QCOMPARE(refused.data->objectId, QStringLiteral("s"));
        // Checked after both incomplete answers: neither code 600 alone nor data alone is enough
        // to store a session.
        QVERIFY(!QCoro::waitFor(storage->getSession()));

        const auto accepted = QCoro::waitFor(service->login(QStringLiteral("a@x.com"), QStringLiteral("pw 1")));
        QCOMPARE(QCoro::waitFor(storage->getSession())->token, QStringLiteral("tok-1"));
        QCOMPARE(accepted.data->nickname, QStringLiteral("阿"));

        // The password contains a space to exercise the form encoding, and the device id must be
        // the one the storage hands out, not one made for the request.
        const auto form = formOf(f->server.requestsTo("/api/account/login").at(0));
        QCOMPARE(form.at("email"), std::string("a@x.com"));
        QCOMPARE(form.at("password"), std::string("pw 1"));
        QCOMPARE(form.at("appid"), std::string("1023"));
        QCOMPARE(QString::fromStdString(form.at("deviceId")), QCoro::waitFor(storage->getDeviceId()));
        QCOMPARE(QString::fromStdString(form.at("deviceType")), platformName());
    }

    void nonObjectBodyIsAFormatError()
    {
        // The body is valid JSON, but an array at the top level has no code or msg to read, so the
        // call fails with an ApiError instead of returning an empty answer.
        f->server.enqueue("POST", "/api/account/login", FakeHttpServer::Response::json("[1,2]"));
        const auto outcome = kittest::settle(service->login(QStringLiteral("a@x.com"), QStringLiteral("p")));
        const auto error = kittest::errorOf<ApiError>(outcome);
        QVERIFY(error);
        QCOMPARE(error->type(), ApiErrorType::Server);
        QCOMPARE(error->message(), QStringLiteral("响应格式异常"));
    }

    // A "/" left as it is would split the path and a "?" would start the query, so they must go
    // out as %2F and %3F; "+" and "@" are legal in a path segment and stay. The raw server is used
    // because the check is on the encoded line, before any decoding.
    void emailIsOnePathSegment()
    {
        RawRequestLine raw;
        HttpHost rawHost(raw.baseUrl());
        AccountService rawService(f->config, rawHost.client(), *storage);
        const auto answer = kittest::settle(rawService.checkEmailStatus(QStringLiteral("a+b@x/y?z")));
        QCOMPARE(raw.line, QByteArray("GET /account/a+b@x%2Fy%3Fz/1023 HTTP/1.1"));
        QVERIFY(answer.ok());
        // The 2 comes from the body RawRequestLine sends, which shows that the answer was also
        // parsed.
        QCOMPARE(jsonInt(jsonMember(*answer.value->data, "value")), qint64(2));
    }

    void captchaAndPasswordNeverReachTheLog()
    {
        // The replies repeat the address and the captcha on purpose: a log line that included the
        // response data would be caught, not just one that included the request.
        f->server.enqueue("POST", "/api/captcha/send",
                          FakeHttpServer::Response::json(R"({"code":600,"msg":"sent","data":{"echo":"a@x.com"}})"));
        f->server.enqueue("PUT", "/api/account/modify",
                          FakeHttpServer::Response::json(R"({"code":602,"msg":"bad","data":{"captcha":"998877"}})"));
        QVERIFY(QCoro::waitFor(service->sendCaptcha(QStringLiteral("a@x.com"))));
        QVERIFY(!QCoro::waitFor(service->modifyPassword(QStringLiteral("a@x.com"), QStringLiteral("Pw-secret"),
                                                        QStringLiteral("998877"))));
        const QStringList messages = f->logMessages(QStringLiteral("AccountService"));
        // Each call logs its request first and its response second, so the responses stand at 1
        // and 3.
        QCOMPARE(messages.at(1), QStringLiteral("sendCaptcha response statusCode=200, code=600, msg=sent"));
        QCOMPARE(messages.at(3), QStringLiteral("modifyPassword response statusCode=200, code=602, msg=bad"));
        const QString log = f->logText();
        for (const char *secret : {"a@x.com", "Pw-secret", "998877"}) {
            // The second argument prints the string that was found, since the loop would otherwise
            // not tell which one failed.
            QVERIFY2(!log.contains(QLatin1String(secret)), secret);
        }
    }

    void captchaTransportFailureIsFalseAndLogged()
    {
        f->server.enqueue("POST", "/api/captcha/send", FakeHttpServer::Response::text("<html>", 502, "text/html"));
        // waitFor would rethrow an exception, so this line also shows that sendCaptcha turns the
        // HTTP 502 into false and leaves the reason to the log.
        QVERIFY(!QCoro::waitFor(service->sendCaptcha(QStringLiteral("a@x.com"))));
        const QStringList messages = f->logMessages(QStringLiteral("AccountService"));
        QCOMPARE(messages.size(), 2);
        QVERIFY(messages.at(0).startsWith(QStringLiteral("sendCaptcha request appid=1023, deviceId=")));
        QCOMPARE(messages.at(1), QStringLiteral("sendCaptcha error: morvik::ApiError: ApiError(server, http=502): 请求失败（HTTP 502）"));
    }

    // Nobody has signed in here, so the storage is empty and signout gets an empty id. Besides the
    // empty results, the server must have seen no request at all.
    void requestsThatNeedASessionSendNothingWithoutOne()
    {
        QVERIFY(!QCoro::waitFor(service->signout(QString())));
        QVERIFY(!QCoro::waitFor(service->updateNickname(QStringLiteral("n"))));
        QVERIFY(!QCoro::waitFor(service->deleteAccount()));
        QVERIFY(f->server.requests().empty());
    }

    void nicknameChangeStoresTheNewSession()
    {
        f->server.enqueue("POST", "/api/account/login", FakeHttpServer::Response::json(kSessionJson));
        QCoro::waitFor(service->login(QStringLiteral("a@x.com"), QStringLiteral("p")));
        // This reply carries no token. The check on tok-1 below shows that the stored token is
        // kept when the new session replaces the old one, rather than overwritten with nothing.
        f->server.enqueue("PUT", "/api/account/updateNick",
                          FakeHttpServer::Response::json(R"({"code":600,"data":{"objectId":"s1","userid":"u1","nickname":"新"}})"));
        const auto updated = QCoro::waitFor(service->updateNickname(QStringLiteral("新")));
        QCOMPARE(updated->nickname, QStringLiteral("新"));
        QCOMPARE(QCoro::waitFor(storage->getSession())->token, QStringLiteral("tok-1"));
        const auto form = formOf(f->server.requestsTo("/api/account/updateNick").at(0));
        QCOMPARE(form.at("userid"), std::string("u1"));
        QCOMPARE(form.at("sessionId"), std::string("s1"));
    }

    // Deletion goes to the logout path, while ending a session goes to signout; the two are easy
    // to mix up when queueing replies.
    void deletionNamesTheStoredAccountWithItsSessionAndToken()
    {
        f->server.enqueue("POST", "/api/account/login", FakeHttpServer::Response::json(kSessionJson));
        QCoro::waitFor(service->login(QStringLiteral("a@x.com"), QStringLiteral("p")));
        f->server.enqueue("POST", "/api/account/logout", FakeHttpServer::Response::json(R"({"code":600})"));
        QCOMPARE(QCoro::waitFor(service->deleteAccount())->code, qint64(600));
        const auto form = formOf(f->server.requestsTo("/api/account/logout").at(0));
        // The whole map is compared, so an additional field fails the test as well as a missing
        // one. All values except the appid were returned by the login reply.
        QCOMPARE(form, (std::map<std::string, std::string>{{"email", "a@x.com"}, {"appid", "1023"}, {"sessionId", "s1"}, {"token", "tok-1"}}));
    }
};

// Follows the states the notifier publishes. makeNotifier() records them from the first settled
// state on, so a test can compare the whole sequence and notice a state too many as well as one
// missing.
class SessionNotifierTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<kittest::KitFixture> f;
    std::unique_ptr<HttpHost> host;
    std::unique_ptr<SessionStorage> storage;
    std::unique_ptr<AccountService> service;
    std::unique_ptr<SessionNotifier> notifier;

    // The sequence of published states as "loading", "none", "error" or the session's e-mail.
    QStringList m_seen;
    // Runs in step with m_seen: entry i is the password the notifier held when state i was
    // published.
    QList<std::optional<QString>> m_passwordsSeen;

    QString describe() const
    {
        switch (notifier->state()) {
        case SessionNotifier::State::Loading:
            return QStringLiteral("loading");
        case SessionNotifier::State::Error:
            return QStringLiteral("error");
        case SessionNotifier::State::Data:
            break;
        }
        // The Data state covers both cases, signed in and signed out; only the presence of a
        // session tells them apart.
        return notifier->session() ? notifier->session()->email : QStringLiteral("none");
    }

    // Needs the service from init(), and any session that should be found at start must be saved
    // before this call.
    void makeNotifier()
    {
        notifier = std::make_unique<SessionNotifier>(*service);
        // Turns the event loop until the first load is over. The lists are then seeded with the
        // state reached and the signal is connected last, so the initial "loading" is never
        // recorded and entry 0 is the starting state.
        QTRY_VERIFY(!notifier->isLoading());
        m_seen = QStringList{describe()};
        m_passwordsSeen = {notifier->lastPassword()};
        connect(notifier.get(), &SessionNotifier::stateChanged, this, [this] {
            m_seen.append(describe());
            m_passwordsSeen.append(notifier->lastPassword());
        });
    }

    // Needs makeNotifier() first. It adds one entry, the e-mail, to m_seen when all goes well.
    void signIn()
    {
        f->server.enqueue("POST", "/api/account/login", FakeHttpServer::Response::json(kSessionJson));
        QCoro::waitFor(notifier->login(QStringLiteral("a@x.com"), QStringLiteral("pw")));
    }

private Q_SLOTS:
    void init()
    {
        f = std::make_unique<kittest::KitFixture>();
        host = std::make_unique<HttpHost>(f->config.apiBaseUrl);
        storage = std::make_unique<SessionStorage>(*f->preferences, f->credentials, f->clock, QStringLiteral("1023"));
        service = std::make_unique<AccountService>(f->config, host->client(), *storage);
        m_seen.clear();
        m_passwordsSeen.clear();
    }
    void cleanup()
    {
        notifier.reset();
        service.reset();
        storage.reset();
        host.reset();
        f.reset();
    }

    void loginLogoutAndDeletionTransitions()
    {
        makeNotifier();
        signIn();
        QVERIFY(notifier->isLoggedIn());
        QCOMPARE(notifier->lastPassword(), std::optional<QString>(QStringLiteral("pw")));

        f->server.enqueue("POST", "/api/account/signout", FakeHttpServer::Response::json(R"({"code":600})"));
        QCoro::waitFor(notifier->logout());
        QVERIFY(!notifier->lastPassword());
        QVERIFY(!QCoro::waitFor(storage->getSession()));
        QCOMPARE(formOf(f->server.requestsTo("/api/account/signout").at(0)).at("sessionId"), std::string("s1"));

        // After the logout there is no account to delete: the answer is false, not an exception,
        // and nothing reaches the server.
        QVERIFY(!QCoro::waitFor(notifier->deleteAccount()));
        QVERIFY(f->server.requestsTo("/api/account/logout").empty());

        signIn();
        f->server.enqueue("POST", "/api/account/logout", FakeHttpServer::Response::json(R"({"code":600})"));
        QVERIFY(QCoro::waitFor(notifier->deleteAccount()));
        QVERIFY(!notifier->lastPassword());
        QVERIFY(!QCoro::waitFor(storage->getSession()));

        // The entries are the start, sign-in, logout, second sign-in and deletion. The deletion
        // tried while signed out published nothing, and no "loading" appears between the states.
        QCOMPARE(m_seen, (QStringList{QStringLiteral("none"), QStringLiteral("a@x.com"), QStringLiteral("none"),
                                      QStringLiteral("a@x.com"), QStringLiteral("none")}));
        // The password is there before the signed-in state is published.
        QCOMPARE(m_passwordsSeen.at(1), std::optional<QString>(QStringLiteral("pw")));
        QCOMPARE(m_passwordsSeen.at(3), std::optional<QString>(QStringLiteral("pw")));
    }

    void refusedDeletionKeepsTheUserSignedIn()
    {
        makeNotifier();
        signIn();
        // The code 601 refuses the deletion and the msg is empty, so the error carries the
        // notifier's own text. The user has to stay signed in, as the account still exists.
        f->server.enqueue("POST", "/api/account/logout", FakeHttpServer::Response::json(R"({"code":601,"msg":""})"));
        const auto outcome = kittest::settle(notifier->deleteAccount());
        QCOMPARE(kittest::errorOf<AccountError>(outcome)->message(), QStringLiteral("注销失败"));
        QVERIFY(notifier->isLoggedIn());
    }

    void failedLoginWhileSignedOutPublishesTheError()
    {
        makeNotifier();
        // The two refusals differ in msg only: the first text reaches the caller and
        // errorMessage() unchanged, the empty one is replaced by a general text.
        f->server.enqueue("POST", "/api/account/login", FakeHttpServer::Response::json(R"({"code":601,"msg":"密码错误"})"));
        f->server.enqueue("POST", "/api/account/login", FakeHttpServer::Response::json(R"({"code":601,"msg":""})"));
        auto outcome = kittest::settle(notifier->login(QStringLiteral("a@x.com"), QStringLiteral("bad")));
        QCOMPARE(kittest::errorOf<AccountError>(outcome)->message(), QStringLiteral("密码错误"));
        QCOMPARE(notifier->state(), SessionNotifier::State::Error);
        QCOMPARE(notifier->errorMessage(), QStringLiteral("密码错误"));
        outcome = kittest::settle(notifier->login(QStringLiteral("a@x.com"), QStringLiteral("bad")));
        QCOMPARE(kittest::errorOf<AccountError>(outcome)->message(), QStringLiteral("登录失败"));
        // A rejected password must not be kept, or lastPassword() would offer one that never
        // worked.
        QVERIFY(!notifier->lastPassword());
    }

    void failedLoginDoesNotSignOutAStoredSession()
    {
        makeNotifier();
        signIn();
        // The copy is taken while signed in. Finding the list equal after the failed registration
        // means that neither an error nor a loading state was published in between, and the
        // remembered password is still that of the first account, "pw" and not "pw2".
        const QStringList before = m_seen;
        f->server.enqueue("POST", "/api/account/register", FakeHttpServer::Response::text("<html>", 500, "text/html"));
        const auto outcome = kittest::settle(
            notifier->registerAccount(QStringLiteral("b@x.com"), QStringLiteral("pw2"), QStringLiteral("b")));
        QCOMPARE(kittest::errorOf<ApiError>(outcome)->type(), ApiErrorType::Server);
        QCOMPARE(m_seen, before);
        QVERIFY(notifier->isLoggedIn());
        QCOMPARE(notifier->lastPassword(), std::optional<QString>(QStringLiteral("pw")));
    }

    void logoutWithoutServerSessionIdSendsNothing()
    {
        // objectId is left empty, so there is no session id to send to the server. The session is
        // saved before the notifier is made, which therefore starts signed in; logout then still
        // has to end the session locally.
        QCoro::waitFor(storage->saveSession(AccountSession{.email = QStringLiteral("a@x.com")}));
        makeNotifier();
        QCoro::waitFor(notifier->logout());
        QVERIFY(f->server.requests().empty());
        QCOMPARE(m_seen, (QStringList{QStringLiteral("a@x.com"), QStringLiteral("none")}));
    }

    // A session from the server is accepted only when someone is signed in and the userid matches:
    // it is refused first without a session, then for u2 while u1 is signed in, and accepted for
    // u1.
    void serverSessionIsInstalledOnlyForTheSignedInUser()
    {
        makeNotifier();
        AccountSession fromServer{.objectId = QStringLiteral("s2"), .userid = QStringLiteral("u1"),
                                  .email = QStringLiteral("a@x.com"), .nickname = QStringLiteral("新")};
        QVERIFY(!QCoro::waitFor(notifier->setSession(fromServer)));
        QVERIFY(!notifier->isLoggedIn());

        signIn();
        AccountSession stranger = fromServer;
        stranger.userid = QStringLiteral("u2");
        QVERIFY(!QCoro::waitFor(notifier->setSession(stranger)));
        QVERIFY(QCoro::waitFor(notifier->setSession(fromServer)));
        QCOMPARE(notifier->nickname(), QStringLiteral("新"));
        // The session passed in has no token, so tok-1 can only have been carried over from the
        // sign-in.
        QCOMPARE(QCoro::waitFor(storage->getSession())->token, QStringLiteral("tok-1"));
    }
};

// The moc output is included after the registrations because the classes with Q_OBJECT are defined
// in a .cpp file; without it their meta-object code would be missing at link time.
WRENLY_TEST(SessionStorageTest)
WRENLY_TEST(AccountServiceTest)
WRENLY_TEST(SessionNotifierTest)
#include "account_test.moc"
