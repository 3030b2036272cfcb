/*
 * Starts real WebDAV and S3 servers on loopback ports, next to an in-process Baidu fake, and hands
 * tests a backend with a matching credential for each. PeerSet::start runs the start functions in
 * turn; each picks a free port, writes what its server needs under the peer's own root folder and
 * calls CloudPeer::launch, which returns once the port answers. PeerSet::connect then builds a
 * client backend from the type of the peer's credential. Peers own their processes, so dropping a
 * peer stops its server, and connect for a named server only works between start and stop.
 */
#include "cloud_peers.h"

#include "baidu_fake.h"
#include "cloud/baidu/baidu_oauth_token_manager.h"
#include "cloud/baidu/baidu_pan_backend.h"
#include "cloud/transport/s3_backend.h"
#include "cloud/transport/sigv4_signer.h"
#include "cloud/transport/webdav_backend.h"
#include "network/http_host.h"
#include "task_outcome.h"

#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

using namespace morvik;

namespace cloudtest {

namespace {

// Shared by both WebDAV servers and the credentials handed to tests; the user name also becomes
// moto's IAM user. Changing either value here changes server and client together.
const QString kUser = QStringLiteral("wren");
const QString kPassword = QStringLiteral("s3cret pass");

// Returns an empty string when the program is in neither place. The second search covers daemons
// such as apache2, whose folder is often not on an ordinary user's PATH.
QString findProgram(const QString &name)
{
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty()) {
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/bin")});
    }
    return path;
}

// Serves for both rclone and Apache, which differ only in name, address and folder. The start
// function fills serverUrl and data before launching; the using-declaration makes launch callable
// from those free functions.
class WebDavPeer final : public CloudPeer
{
public:
    explicit WebDavPeer(QString name)
        : m_name(std::move(name))
    {
    }

    QString name() const override { return m_name; }
    QString dataDir() const override { return data; }
    CloudCredential credential(bool workable) const override
    {
        // The unworkable form keeps the address and user and changes only the password, so the
        // server is still reached and it is the login that fails.
        return CloudCredential(QStringLiteral("webdav"),
                               OrderedJson{{"serverUrl", toStd(serverUrl)},
                                           {"username", toStd(kUser)},
                                           {"password", workable ? toStd(kPassword) : "wrong"}});
    }

    using CloudPeer::launch;
    QString root() const { return m_root.path(); }

    QString serverUrl;
    // Folder on disk that the server publishes, so a test can look at stored files without going
    // through the protocol.
    QString data;

private:
    QString m_name;
};

// Its three fields are filled only after the server runs, because moto generates the key pair
// itself. A credential taken earlier would carry empty values.
class MotoPeer final : public CloudPeer
{
public:
    QString name() const override { return QStringLiteral("moto"); }
    CloudCredential credential(bool workable) const override
    {
        // With workable false the access key stays known but the secret gains a leading x, so
        // "abc" signs as "xabc" and the signature no longer matches. The bucket and region must
        // equal those startMotoS3 uses when it creates the bucket.
        return CloudCredential(QStringLiteral("s3"), OrderedJson{{"endpoint", toStd(endpoint)},
                                                                 {"accessKey", toStd(accessKey)},
                                                                 {"secretKey", toStd(workable ? secretKey : QStringLiteral("x") + secretKey)},
                                                                 {"bucket", "wrenly-sync"},
                                                                 {"region", "us-east-1"}});
    }

    using CloudPeer::launch;

    QString endpoint;
    QString accessKey;
    QString secretKey;
};

// Baidu Pan has no server to run here: its fake speaks the netdisk's answers.
class BaiduPeer final : public CloudPeer
{
public:
    QString name() const override { return QStringLiteral("baidu"); }
    CloudCredential credential(bool workable) const override
    {
        const std::string access = workable ? fake.accessToken() : "wrong";
        const std::string refresh = workable ? fake.refreshToken() : "wrong";
        // The expiry is sent as a decimal string of milliseconds, 20 days ahead (1,728,000,000
        // ms). It lies in the future for the unworkable form too, so that form differs by its
        // tokens and not by its age.
        return CloudCredential(QStringLiteral("baidu"),
                               OrderedJson{{"accessToken", access},
                                           {"refreshToken", refresh},
                                           {"expiresAt", toStd(QString::number(QDateTime::currentMSecsSinceEpoch()
                                                                               + 20LL * 86400 * 1000))},
                                           {"sandboxRoot", "/apps/Wrenly"},
                                           {"app", "reader"}});
    }

    BaiduFake fake;
};

// One signed call of moto's API; before the key exists the signature only
// names the service, which is all moto reads until it starts checking.
HttpResponse motoCall(HttpClient &client, const QString &host, const QByteArray &method, const QString &path,
                      const QByteArray &body, const SigV4Signer::Key &key)
{
    // The signature covers the host, so the caller passes it with its port, as in the request
    // itself. Content-Type is added afterwards and is not among the signed input.
    HttpHeaders headers = SigV4Signer::authorize(method, path, {}, body, host, key, QDateTime::currentDateTimeUtc());
    if (!body.isEmpty()) {
        headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded")});
    }
    // settle turns the coroutine into a plain result holding either an error or a value.
    // Rethrowing the error lets startMotoS3 handle a failure of any call in one catch block.
    auto outcome = wrenly::testing::settle(client.send(method, path, body, headers));
    if (outcome.error) {
        std::rethrow_exception(outcome.error);
    }
    return *outcome.value;
}

// Builds the form body of an IAM call. Each value is percent-encoded before it enters the query,
// because QUrlQuery would otherwise leave a separator inside a value as it is: "a&b" has to travel
// as "a%26b" to stay one field. The policy JSON depends on this.
QByteArray iamForm(const QList<std::pair<QString, QString>> &fields)
{
    QUrlQuery query;
    for (const auto &[name, value] : fields) {
        query.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    }
    query.addQueryItem(QStringLiteral("Version"), QStringLiteral("2010-05-08"));
    return query.toString(QUrl::FullyEncoded).toUtf8();
}

// Returns the text of the first element with this name, so "<Arn>x</Arn>" gives "x". An absent or
// empty element, or a tag with attributes, gives an empty string. The name goes into the pattern
// unescaped and must be a plain word.
QString xmlField(const QByteArray &xml, const QString &name)
{
    const QRegularExpression pattern(QStringLiteral("<%1>([^<]+)</%1>").arg(name));
    return pattern.match(QString::fromUtf8(xml)).captured(1);
}

} // namespace

// Asks the server to end, waits up to five seconds, then kills it and waits again so the process
// is gone before the members are destroyed. This also cleans up after a launch that timed out with
// the process still running.
CloudPeer::~CloudPeer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
}

// True means the port accepts a TCP connection, not that a request has been answered. On false,
// error holds the reason and the process may still be running until the peer is destroyed.
bool CloudPeer::launch(const QString &program, const QStringList &arguments, quint16 port, QString &error,
                       const QProcessEnvironment &environment)
{
    m_process.setProcessEnvironment(environment);
    // Both output streams end up in server.log, which the failure message below reads back. These
    // settings must come before start to have any effect.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setStandardOutputFile(m_root.filePath(QStringLiteral("server.log")));
    // A test that crashes must not leave its server running.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(10000)) {
        error = program + QStringLiteral(" did not start: ") + m_process.errorString();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // A refused connection returns at once, so the 100 ms wait for the process paces the loop. It
    // also ends the loop early when the server exits, for instance on a bad configuration, instead
    // of using up the full 30 seconds.
    while (waited.elapsed() < 30000) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200)) {
            return true;
        }
        if (m_process.waitForFinished(100)) {
            break;
        }
    }
    // Only the last 2000 bytes are quoted, since the line that explains a failed start is usually
    // near the end.
    QFile log(m_root.filePath(QStringLiteral("server.log")));
    log.open(QIODevice::ReadOnly);
    error = program + QStringLiteral(" did not listen on port %1: ").arg(port) + QString::fromUtf8(log.readAll().right(2000));
    return false;
}

// Port 0 makes the system choose an unused port. The listener closes on return, which leaves the
// number free for the server that is about to bind it.
quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

// All three start functions share one contract: a peer means success, null with skip set means the
// program is not installed, and null with skip empty means a real failure described in error.
// PeerSet::start relies on skip staying empty in the last case.
std::unique_ptr<CloudPeer> startRcloneWebDav(QString &skip, QString &error)
{
    const QString rclone = findProgram(QStringLiteral("rclone"));
    if (rclone.isEmpty()) {
        skip = QStringLiteral("rclone is not installed (tools/install_deps.sh installs it)");
        return nullptr;
    }
    const quint16 port = freePort();
    auto peer = std::make_unique<WebDavPeer>(QStringLiteral("rclone"));
    peer->serverUrl = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    peer->data = peer->root() + QStringLiteral("/data");
    const QString data = peer->data;
    // The folder must exist before rclone is told to serve it.
    QDir().mkpath(data);
    // Arguments go as a list without a shell, so the space in the password needs no quoting.
    // Pointing the config at /dev/null keeps the user's own rclone settings out of the test.
    if (!peer->launch(rclone,
                      {QStringLiteral("serve"), QStringLiteral("webdav"), data, QStringLiteral("--addr"),
                       QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--user"), kUser,
                       QStringLiteral("--pass"), kPassword, QStringLiteral("--config"), QStringLiteral("/dev/null")},
                      port, error)) {
        return nullptr;
    }
    return peer;
}

std::unique_ptr<CloudPeer> startApacheWebDav(QString &skip, QString &error)
{
    const QString apache = findProgram(QStringLiteral("apache2"));
    const QString modules = QStringLiteral("/usr/lib/apache2/modules");
    // The module is checked as well as the program, because Apache can be installed without the
    // file that implements WebDAV storage.
    if (apache.isEmpty() || !QFile::exists(modules + QStringLiteral("/mod_dav_fs.so"))) {
        skip = QStringLiteral("apache2 with mod_dav is not installed (tools/install_deps.sh installs it)");
        return nullptr;
    }
    const quint16 port = freePort();
    auto peer = std::make_unique<WebDavPeer>(QStringLiteral("apache"));
    peer->serverUrl = QStringLiteral("http://127.0.0.1:%1/dav").arg(port);
    peer->data = peer->root() + QStringLiteral("/dav");
    const QString data = peer->data;
    QDir dir(peer->root());
    for (const char *sub : {"dav", "lock", "logs"}) {
        dir.mkpath(QString::fromLatin1(sub));
    }
    // As root Apache serves as "nobody", which must reach the served folders.
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                      | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    // The value is 0755: others may enter and read but not write. The root folder needs it too,
    // since a served folder cannot be reached through a parent that is closed.
    QFile::setPermissions(dir.path(), open);
    // These two become 0777, because the server process creates uploaded files in one and its lock
    // database in the other.
    for (const char *sub : {"dav", "lock"}) {
        QFile::setPermissions(dir.filePath(QString::fromLatin1(sub)),
                              open | QFileDevice::WriteGroup | QFileDevice::WriteOther);
    }
    // Apache's {SHA} format expects the Base64 of the raw 20-byte digest, not of its hex text.
    const QByteArray hash = QCryptographicHash::hash(kPassword.toUtf8(), QCryptographicHash::Sha1).toBase64();
    QFile passwords(dir.filePath(QStringLiteral("htpasswd")));
    passwords.open(QIODevice::WriteOnly);
    passwords.write(kUser.toUtf8() + ":{SHA}" + hash + "\n");
    passwords.close();
    QFile::setPermissions(passwords.fileName(), open);

    QStringList config;
    for (const char *module : {"mpm_event", "authn_core", "authn_file", "authz_core", "authz_user", "auth_basic",
                               "alias", "dav", "dav_fs"}) {
        // The two-argument arg fills both uses of %1, so "dav" gives "LoadModule dav_module"
        // followed by the path ending in "mod_dav.so".
        config.append(QStringLiteral("LoadModule %1_module %2/mod_%1.so").arg(QString::fromLatin1(module), modules));
    }
    // A complete configuration that does not include the system's own. The Alias path must match
    // the end of serverUrl, and every file the server writes is kept under the peer's root.
    config << QStringList{
        QStringLiteral("ServerRoot %1").arg(dir.path()),
        QStringLiteral("PidFile %1/httpd.pid").arg(dir.path()),
        QStringLiteral("Listen 127.0.0.1:%1").arg(port),
        QStringLiteral("ServerName 127.0.0.1"),
        QStringLiteral("ErrorLog %1/logs/error.log").arg(dir.path()),
        QStringLiteral("DavLockDB %1/lock/DavLock").arg(dir.path()),
        QStringLiteral("Alias /dav %1").arg(data),
        QStringLiteral("<Directory %1>").arg(data),
        QStringLiteral("  Dav On"),
        QStringLiteral("  AuthType Basic"),
        QStringLiteral("  AuthName wrenly"),
        QStringLiteral("  AuthUserFile %1/htpasswd").arg(dir.path()),
        QStringLiteral("  Require valid-user"),
        QStringLiteral("</Directory>"),
    };
    // Apache switches user only when started as root, so the two lines are added just for that
    // case.
    if (::geteuid() == 0) {
        config.append({QStringLiteral("User nobody"), QStringLiteral("Group nogroup")});
    }
    QFile file(dir.filePath(QStringLiteral("httpd.conf")));
    file.open(QIODevice::WriteOnly);
    file.write(config.join(QLatin1Char('\n')).toUtf8() + "\n");
    file.close();
    // In the foreground Apache does not detach, so the process held by the peer is the server
    // itself. Otherwise launch would see an early exit and the destructor would have nothing to
    // stop.
    if (!peer->launch(apache, {QStringLiteral("-f"), file.fileName(), QStringLiteral("-DFOREGROUND")}, port, error)) {
        return nullptr;
    }
    return peer;
}

std::unique_ptr<CloudPeer> startMotoS3(QString &skip, QString &error)
{
    const QString python = findProgram(QStringLiteral("python3"));
    QProcess probe;
    if (!python.isEmpty()) {
        // Importing the server module tests more than the presence of the package: a missing
        // dependency also makes Python exit with a non-zero code, which counts as not installed.
        probe.start(python, {QStringLiteral("-c"), QStringLiteral("import moto.server")});
        probe.waitForFinished(60000);
    }
    if (python.isEmpty() || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        skip = QStringLiteral("moto is not installed for python3 (the machine's Python provides it)");
        return nullptr;
    }
    const QString program = python;
    QStringList arguments{QStringLiteral(WRENLY_MOTO_PEER_SCRIPT)};
    const quint16 port = freePort();
    arguments << QStringLiteral("-H") << QStringLiteral("127.0.0.1") << QStringLiteral("-p") << QString::number(port);
    // launch replaces the whole environment, so the current one is copied first and the settings
    // for moto are added to it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The first four calls create the user, its key and its policy; every
    // later request must carry a valid signature of that key.
    environment.insert(QStringLiteral("INITIAL_NO_AUTH_ACTION_COUNT"), QStringLiteral("4"));
    // Small pages, so a few hundred objects already take several list requests.
    environment.insert(QStringLiteral("MOTO_S3_DEFAULT_MAX_KEYS"), QStringLiteral("100"));
    auto peer = std::make_unique<MotoPeer>();
    if (!peer->launch(program, arguments, port, error, environment)) {
        return nullptr;
    }
    peer->endpoint = QStringLiteral("http://127.0.0.1:%1").arg(port);
    const QString host = QStringLiteral("127.0.0.1:%1").arg(port);

    HttpClientOptions options;
    options.baseUrl = QUrl(peer->endpoint);
    options.connectTimeout = std::chrono::seconds(10);
    options.receiveTimeout = std::chrono::seconds(30);
    auto client = HttpHost::dioFor(std::move(options));
    // This key is never registered with moto. It may sign only the calls covered by the count set
    // above, so adding or removing a set-up call means changing that count too.
    const SigV4Signer::Key bootstrap{QStringLiteral("AKIDBOOTSTRAP"), QStringLiteral("bootstrap"),
                                     QStringLiteral("us-east-1"), QStringLiteral("iam")};
    try {
        const QString policy =
            QStringLiteral(R"({"Version":"2012-10-17","Statement":[{"Effect":"Allow","Action":"s3:*","Resource":"*"}]})");
        // The order matters: the user must exist before it gets a key or a policy, and the policy
        // must exist before it can be attached.
        motoCall(*client, host, "POST", QStringLiteral("/"),
                 iamForm({{QStringLiteral("Action"), QStringLiteral("CreateUser")},
                          {QStringLiteral("UserName"), kUser}}),
                 bootstrap);
        const HttpResponse key = motoCall(*client, host, "POST", QStringLiteral("/"),
                                          iamForm({{QStringLiteral("Action"), QStringLiteral("CreateAccessKey")},
                                                   {QStringLiteral("UserName"), kUser}}),
                                          bootstrap);
        const HttpResponse created = motoCall(*client, host, "POST", QStringLiteral("/"),
                                              iamForm({{QStringLiteral("Action"), QStringLiteral("CreatePolicy")},
                                                       {QStringLiteral("PolicyName"), QStringLiteral("sync")},
                                                       {QStringLiteral("PolicyDocument"), policy}}),
                                              bootstrap);
        // Attaching needs the policy's Arn, which moto assigns, so it is read from the reply to
        // CreatePolicy.
        motoCall(*client, host, "POST", QStringLiteral("/"),
                 iamForm({{QStringLiteral("Action"), QStringLiteral("AttachUserPolicy")},
                          {QStringLiteral("UserName"), kUser},
                          {QStringLiteral("PolicyArn"), xmlField(created.body, QStringLiteral("Arn"))}}),
                 bootstrap);
        peer->accessKey = xmlField(key.body, QStringLiteral("AccessKeyId"));
        peer->secretKey = xmlField(key.body, QStringLiteral("SecretAccessKey"));
        // The fifth call is the first one whose signature is checked, so it uses the new key and
        // names s3 as the service. It creates the bucket that the peer's credential refers to.
        motoCall(*client, host, "PUT", QStringLiteral("/wrenly-sync"), {},
                 {peer->accessKey, peer->secretKey, QStringLiteral("us-east-1"), QStringLiteral("s3")});
    } catch (const std::exception &failure) {
        error = QStringLiteral("moto set-up failed: ") + QString::fromUtf8(failure.what());
        return nullptr;
    }
    return peer;
}

bool PeerSet::start(QString &error)
{
    using Start = std::unique_ptr<CloudPeer> (*)(QString &, QString &);
    // These names are the keys that connect and skipReason look up, so tests must use the same
    // spelling.
    const std::pair<const char *, Start> servers[] = {
        {"rclone", startRcloneWebDav}, {"apache", startApacheWebDav}, {"moto", startMotoS3}};
    m_peers[QStringLiteral("baidu")] = std::make_unique<BaiduPeer>();
    for (const auto &[name, startServer] : servers) {
        QString skip;
        // A missing program is recorded and the loop goes on; a failed start ends it at once.
        // Servers started before the failure stay in m_peers until stop or destruction.
        auto peer = startServer(skip, error);
        if (peer) {
            m_peers[QString::fromLatin1(name)] = std::move(peer);
        } else if (!skip.isEmpty()) {
            m_unavailable[QString::fromLatin1(name)] = skip;
        } else {
            return false;
        }
    }
    return true;
}

void PeerSet::stop()
{
    // Destroying each peer ends its process, which can take several seconds if a server ignores
    // the request. The recorded skip reasons are kept.
    m_peers.clear();
}

QString PeerSet::skipReason(const QString &name) const
{
    // An empty result means no reason was recorded. That holds for a running server, but also for
    // a name that start does not know.
    const auto it = m_unavailable.find(name);
    return it == m_unavailable.end() ? QString() : it->second;
}

PeerSet::Connection PeerSet::connect(const QString &name, const std::shared_ptr<MemoryCloudDrive> &drive,
                                     bool workable) const
{
    // The in-memory drive is not among the peers, so it works without start. Here an unworkable
    // connection means an unreachable backend rather than a refused login, and drive is used in
    // this branch only.
    if (name == QLatin1String("memory")) {
        auto memory = std::make_unique<MemoryCloudBackend>(drive);
        memory->reachable = workable;
        return {std::move(memory), CloudCredential(QStringLiteral("webdav"),
                                                   OrderedJson{{"serverUrl", "memory:"}, {"username", "u"}})};
    }
    Connection connection;
    // at throws for a name that was skipped or never started, so check skipReason first.
    connection.credential = m_peers.at(name)->credential(workable);
    if (connection.credential.type() == QLatin1String("baidu")) {
        // The cast holds because BaiduPeer is the only peer whose credential has the type "baidu".
        // Token calls and both netdisk hosts are pointed at the fake, which must outlive the
        // connection.
        const auto &fake = static_cast<const BaiduPeer &>(*m_peers.at(name)).fake;
        auto tokens = std::make_shared<BaiduOAuthTokenManager>(fake.apiBase(), nullptr);
        connection.backend = std::make_unique<BaiduPanBackend>(tokens, BaiduPanHosts{fake.base(), fake.base()});
    } else if (connection.credential.type() == QLatin1String("s3")) {
        connection.backend = std::make_unique<S3Backend>();
    } else {
        // Both rclone and Apache end up here, since the choice follows the credential's type and
        // not the peer's name.
        connection.backend = std::make_unique<WebDavBackend>();
    }
    return connection;
}

} // namespace cloudtest
