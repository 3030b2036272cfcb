/*
 * Keeps cloud files on a WebDAV server through one HTTP client, which init builds and dispose
 * drops, so init has to run before any request. Requests pass through send, which encodes the path
 * and turns failures into CloudHttpError. Listing, GET, PUT and DELETE wrap it in withRetry, while
 * MKCOL and the etag query are sent once. An upload makes its folders with ensureDir first, and
 * m_folders carries what was found from one upload to the next until beginPass or a 409 answer
 * clears it.
 */
#include "webdav_backend.h"

#include "cloud_http_error.h"
#include "cloud_transfer_limits.h"
#include "webdav_xml.h"

#include "cloud/cloud_url.h"
#include "log/unified_log.h"
#include "network/http_host.h"
#include "platform/clock.h"

#include <QUrl>

namespace morvik {

namespace {

const QString kWebDAVTag = QStringLiteral("WebDAV");
const QString kPrefix = QStringLiteral("WebDAV");
// Written to the root of the work folder by testConnection, which overwrites and then deletes
// whatever has this name there.
const QString kProbeFile = QStringLiteral(".sync_test");

// Each segment percent-encoded, the separators kept: names may hold spaces,
// "#", "?" or Chinese.
QString encodedPath(const QString &path)
{
    // Empty pieces are kept, so leading and trailing slashes survive: "/a b/c#1/" becomes
    // "/a%20b/c%231/". The path must not be encoded already, or "%20" would turn into "%2520".
    QStringList pieces = path.split(QLatin1Char('/'));
    for (QString &piece : pieces) {
        piece = QString::fromLatin1(QUrl::toPercentEncoding(piece));
    }
    return pieces.join(QLatin1Char('/'));
}

// Server errors, time-outs and broken connections may pass; a refusal will not.
bool isWorthRetrying(const HttpFailure &failure)
{
    switch (failure.kind()) {
    case HttpFailure::Kind::ConnectTimeout:
    case HttpFailure::Kind::SendTimeout:
    case HttpFailure::Kind::ReceiveTimeout:
    case HttpFailure::Kind::ConnectionError:
        return true;
    case HttpFailure::Kind::BadResponse: {
        // A failure without a response counts as status 0, which matches none of the retried
        // codes. A 500 or 502 is not retried either.
        const int status = failure.response() ? failure.response()->status : 0;
        return status == 429 || status == 503 || status == 504;
    }
    default:
        return false;
    }
}

CloudHttpError pageError(const HttpResponse &response)
{
    return CloudHttpError(HttpFailure::Kind::BadResponse, response,
                          QStringLiteral("WebDAV 服务返回了异常页面（HTTP %1），请检查服务器地址是否正确")
                              .arg(response.status));
}

// A PROPFIND without this header means unlimited depth: "0" asks about the resource itself, "1"
// adds its direct children.
HttpHeaders depth(const char *value)
{
    return {{QByteArrayLiteral("Depth"), QByteArray(value)}};
}

} // namespace

// The clock is held by reference, so one passed in must outlive this object; null selects the
// system clock.
WebDavBackend::WebDavBackend(Clock *clock)
    : m_clock(clock ? *clock : Clock::system())
{
}

WebDavBackend::~WebDavBackend() = default;

QCoro::Task<> WebDavBackend::init(CloudCredential credential, QString workDir)
{
    m_workDir = workDir.startsWith(QLatin1Char('/')) ? workDir : QLatin1Char('/') + workDir;

    QString server = credential.text("serverUrl").trimmed();
    while (server.endsWith(QLatin1Char('/'))) {
        server.chop(1);
    }
    // Credentials travel in the Authorization header only, never in the address.
    QUrl base(server);
    base.setUserInfo({});

    HttpClientOptions options = CloudTransferLimits::clientOptions(base);
    const QByteArray login = (credential.text("username") + QLatin1Char(':') + credential.text("password")).toUtf8();
    options.headers = {{QByteArrayLiteral("Authorization"), QByteArrayLiteral("Basic ") + login.toBase64()}};
    // Lets 404, 405 and 409 come back as responses, which listFiles, ensureDir, uploadBytes and
    // deleteFile tell apart by status; from 500 on the request fails and withRetry decides.
    options.validateStatus = [](int status) { return status < 500; };
    m_client = HttpHost::dioFor(std::move(options));
    co_return;
}

// Gives the path unencoded, since send does the encoding: work folder "/DaVerevo" and
// "books/a.json" give "/DaVerevo/books/a.json".
QString WebDavBackend::filePath(const QString &relativePath) const
{
    return collapsedSlashes(m_workDir + QLatin1Char('/') + relativePath);
}

QCoro::Task<HttpResponse> WebDavBackend::send(QByteArray method, QString path, QByteArray body, HttpHeaders headers,
                                              HttpRequestLimits limits)
{
    // True before init and after dispose. The kind Cancelled matters: withRetry does not repeat it
    // and ensureDir passes it on instead of logging it.
    if (!m_client) {
        throw CloudHttpError(HttpFailure::Kind::Cancelled, std::nullopt, kPrefix + QStringLiteral(" 连接已关闭"));
    }
    try {
        co_return co_await m_client->send(std::move(method), encodedPath(path), std::move(body), std::move(headers),
                                          limits);
    } catch (const HttpFailure &failure) {
        throw CloudHttpError::from(failure, kPrefix);
    }
}

// Repeats on exceptions, not on statuses: a 404 answer returns at once. `request` is called anew
// for each attempt, so it must not move from what it captures. Its references stay valid because
// the caller is suspended until the result is there.
template<typename Fn>
QCoro::Task<HttpResponse> WebDavBackend::withRetry(Fn request)
{
    constexpr int kAttempts = 3;
    std::chrono::milliseconds wait{500};
    for (int attempt = 1;; ++attempt) {
        try {
            co_return co_await request();
        } catch (const HttpFailure &failure) {
            if (attempt == kAttempts || !isWorthRetrying(failure)) {
                throw;
            }
        }
        // The wait stands after the handler because co_await is not allowed inside a catch block.
        // With three attempts it is 500 ms, then 1000 ms; the third failure is rethrown without
        // waiting.
        co_await m_clock.sleep(wait);
        wait *= 2;
    }
}

// MKCOL makes a single level, so the folders are asked for from the top: "/DaVerevo/books" sends
// "/DaVerevo", then "/DaVerevo/books". Failures other than Cancelled are logged and the loop goes
// on, leaving the verdict to the PUT.
QCoro::Task<bool> WebDavBackend::ensureDir(QString path)
{
    bool remembered = false;
    QString prefix;
    for (const QString &piece : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        prefix += QLatin1Char('/') + piece;
        if (m_folders.contains(prefix)) {
            remembered = true;
            continue;
        }
        // An existing folder answers 405 and a missing parent 409: both are
        // answers, and the PUT that follows tells whether the folder is there.
        try {
            const HttpResponse response = co_await send(QByteArrayLiteral("MKCOL"), prefix);
            // Other answers, such as 401 or 409, are not remembered, so the next upload asks for
            // the folder again.
            if ((response.status >= 200 && response.status <= 299) || response.status == 405) {
                m_folders.insert(prefix);
            }
        } catch (const HttpFailure &failure) {
            // The client is closed, so the remaining levels could not be sent either.
            if (failure.kind() == HttpFailure::Kind::Cancelled) {
                throw;
            }
            const QString status =
                failure.response() ? QString::number(failure.response()->status) : QStringLiteral("null");
            UnifiedLog::warn(kWebDAVTag, QStringLiteral("MKCOL %1: HTTP %2 err=%3")
                                       .arg(prefix, status, QString::fromUtf8(failure.what())));
        }
    }
    co_return remembered;
}

QCoro::Task<QList<CloudFile>> WebDavBackend::listFiles(QString folder)
{
    QString path = collapsedSlashes(m_workDir + QLatin1Char('/') + folder);
    // parseListing uses this path to leave out the folder itself. Without the final slash, an href
    // "/dav/DaVerevo/books/" would not match "/DaVerevo/books" and the folder would show up as an
    // entry.
    if (!path.endsWith(QLatin1Char('/'))) {
        path += QLatin1Char('/');
    }
    const HttpResponse response = co_await withRetry([&] {
        return send(QByteArrayLiteral("PROPFIND"), path, {}, depth("1"), CloudTransferLimits::listing());
    });
    // A folder never written yet (or under a parent never written) is empty.
    if (response.status == 404 || response.status == 409) {
        co_return QList<CloudFile>{};
    }
    // A refusal or a login page must not read as an empty folder.
    if (response.status < 200 || response.status > 299) {
        throw pageError(response);
    }
    std::optional<QList<CloudFile>> files;
    try {
        files = webdav::parseListing(response.body, path);
    } catch (const std::runtime_error &cut) {
        // Taken as complete, a partial listing would read as files deleted.
        throw CloudHttpError(HttpFailure::Kind::BadResponse, response,
                             QStringLiteral("WebDAV 列表不完整：") + QString::fromUtf8(cut.what()));
    }
    // A success status with a body that is no multistatus, such as a login page, ends here.
    if (!files) {
        throw pageError(response);
    }
    co_return std::move(*files);
}

QCoro::Task<QByteArray> WebDavBackend::downloadBytes(QString relativePath)
{
    return downloadFile(std::move(relativePath), {});
}

QCoro::Task<QByteArray> WebDavBackend::downloadFile(QString relativePath, Progress progress)
{
    const QString path = filePath(relativePath);
    HttpRequestLimits limits = CloudTransferLimits::file();
    limits.onProgress = std::move(progress);
    // `limits` is copied into each attempt, so the progress callback is still set when a retry
    // runs.
    const HttpResponse response =
        co_await withRetry([&] { return send(QByteArrayLiteral("GET"), path, {}, {}, limits); });
    if (response.status != 200) {
        throw CloudHttpError::badStatus(response, QStringLiteral("WebDAV 下载失败"));
    }
    co_return response.body;
}

QCoro::Task<std::optional<QString>> WebDavBackend::uploadBytes(QByteArray bytes, QString relativePath)
{
    const QString path = filePath(relativePath);
    // "/DaVerevo/books/a.json" gives "/DaVerevo/books".
    const QString folder = path.left(path.lastIndexOf(QLatin1Char('/')));
    const bool remembered = co_await ensureDir(folder);
    HttpResponse response = co_await put(path, bytes);
    // A folder found earlier in the pass may have been removed since (from
    // another device): make the folders again and write once more.
    if (response.status == 409 && remembered) {
        m_folders.clear();
        co_await ensureDir(folder);
        response = co_await put(path, bytes);
    }
    if (response.status != 200 && response.status != 201 && response.status != 204) {
        throw CloudHttpError::badStatus(response, QStringLiteral("WebDAV 上传失败"));
    }
    std::optional<QString> etag =
        webdav::normalizedEtag(QString::fromLatin1(responseHeader(response, "etag").value_or(QByteArray())));
    if (etag) {
        co_return etag;
    }
    bool asked = false;
    // The file is stored by now, so a failed etag query must not fail the upload; the caller gets
    // nullopt instead. `asked` keeps the warning for a query that failed, not for a server that
    // answered without a tag.
    try {
        etag = co_await propfindEtag(path);
        asked = true;
    } catch (const std::exception &) {
    }
    if (!asked) {
        UnifiedLog::warn(kWebDAVTag, QStringLiteral("获取 ETag 失败，降级 mtime"));
    }
    co_return etag;
}

QCoro::Task<HttpResponse> WebDavBackend::put(QString path, QByteArray bytes)
{
    const HttpHeaders headers{{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/octet-stream")},
                              {QByteArrayLiteral("Content-Length"), QByteArray::number(bytes.size())}};
    // `bytes` is copied into send, not moved, because a retry needs the body again. uploadBytes
    // may call this twice, which makes six PUTs at most.
    co_return co_await withRetry(
        [&] { return send(QByteArrayLiteral("PUT"), path, bytes, headers, CloudTransferLimits::file()); });
}

QCoro::Task<std::optional<QString>> WebDavBackend::propfindEtag(QString path)
{
    const HttpResponse response = co_await send(QByteArrayLiteral("PROPFIND"), path, {}, depth("0"));
    co_return webdav::parseEtag(response.body, path);
}

QCoro::Task<> WebDavBackend::deleteFile(QString relativePath)
{
    const QString path = filePath(relativePath);
    const HttpResponse response = co_await withRetry([&] { return send(QByteArrayLiteral("DELETE"), path); });
    // Accepting 404 also covers a retry: if the server deleted the file but its answer was lost,
    // the second DELETE finds nothing and still succeeds.
    if (response.status != 200 && response.status != 204 && response.status != 404) {
        throw CloudHttpError::badStatus(response, QStringLiteral("WebDAV 删除失败"));
    }
}

// Runs the whole round trip of folder, PUT, GET and DELETE, so a server that can be read but not
// written fails the test. Errors are logged and answered with false.
QCoro::Task<bool> WebDavBackend::testConnection()
{
    try {
        co_await ensureDir(m_workDir);
        co_await uploadBytes(QByteArrayLiteral("ok"), kProbeFile);
        const QByteArray readBack = co_await downloadBytes(kProbeFile);
        // Deleted before the comparison, so that a mismatch does not leave the probe on the
        // server.
        co_await deleteFile(kProbeFile);
        if (readBack == QByteArrayLiteral("ok")) {
            co_return true;
        }
        UnifiedLog::warn(kWebDAVTag, QStringLiteral("连接测试失败: 读回的测试文件内容不一致"));
        co_return false;
    } catch (const std::exception &error) {
        UnifiedLog::warn(kWebDAVTag, QStringLiteral("连接测试失败: ") + QString::fromUtf8(error.what()));
    }
    co_return false;
}

void WebDavBackend::beginPass()
{
    m_folders.clear();
}

void WebDavBackend::dispose()
{
    // Later requests throw Cancelled until init builds a new client.
    m_client.reset();
}

} // namespace morvik
