/*
 * Keeps files in a work folder on the Baidu netdisk: it lists, uploads, downloads and deletes them
 * over HTTP. Names from callers become absolute netdisk paths for the requests and relative keys
 * for two caches, one of file ids and one of server modification times. Listings and uploads fill
 * the caches; downloads take the id from there, and uploads use the earlier time to notice when a
 * new version could not be told from the old one. Tokens come from the token manager, and the
 * common GET path also has a rejected one replaced and tries again. init() has to run before the
 * file operations, because it sets the work folder.
 */
#include "baidu_pan_backend.h"

#include "baidu_oauth_token_manager.h"
#include "baidu_replies.h"

#include "cloud/transport/cloud_http_error.h"
#include "cloud/transport/cloud_transfer_limits.h"
#include "log/unified_log.h"
#include "network/http_host.h"
#include "platform/clock.h"

#include <QRandomGenerator>
#include <QUrlQuery>

namespace morvik {

const QString BaiduPanBackend::kDefaultSandboxRoot = QStringLiteral("/apps/Wrenly");

namespace {

const QString kBaiduPanTag = QStringLiteral("BaiduPan");
const QString kBaiduPrefix = QStringLiteral("百度网盘");
const QString kBaiduProbeFile = QStringLiteral(".sync_test");
const QByteArray kUserAgent = QByteArrayLiteral("pan.baidu.com");
// Redirects followed after the first request, so a download makes at most six requests.
constexpr int kMaxRedirects = 5;
// Repeats after the first upload, so one call uploads at most three times.
constexpr int kSameSecondRetries = 2;

// Joins the path to the base without a double slash: a base path of "/x/" and "/rest" give
// "/x/rest". Values are percent-encoded first, since QUrlQuery would let a plus sign through
// unchanged and a token or file name containing one could arrive altered.
QUrl withQuery(const QUrl &base, const QString &path, const QList<std::pair<QString, QString>> &query)
{
    QUrl url = base;
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/'))) {
        basePath.chop(1);
    }
    url.setPath(basePath + path);
    QUrlQuery items;
    for (const auto &[name, value] : query) {
        items.addQueryItem(name, QString::fromLatin1(QUrl::toPercentEncoding(value)));
    }
    url.setQuery(items.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

// For refusals that arrive in a readable body, where there is no HttpFailure to convert.
CloudHttpError answerError(const QString &what, const OrderedJson &answer)
{
    return CloudHttpError(HttpFailure::Kind::BadResponse, std::nullopt, what + baidu::describe(answer));
}

// Encoding keeps characters such as "&", "=" and "+" in a path from being read as form syntax.
QByteArray formValue(const QString &text)
{
    return QUrl::toPercentEncoding(text);
}

HttpHeaders userAgent()
{
    return {{QByteArrayLiteral("User-Agent"), kUserAgent}};
}

// The server mtime tells versions of different seconds apart, the content hash
// those of one second; nullopt when the netdisk gave neither.
std::optional<QString> etagOf(qint64 mtime, const QString &md5)
{
    // A time of 1700000000 with hash "ab12" gives "1700000000-ab12"; with no time it is just
    // "ab12". Listings and uploads both build their etags here, so the two can be compared; a
    // change of format would make stored etags look like changed files.
    QStringList parts;
    if (mtime > 0) {
        parts.append(QString::number(mtime));
    }
    if (!md5.isEmpty()) {
        parts.append(md5);
    }
    if (parts.isEmpty()) {
        return std::nullopt;
    }
    return parts.join(QLatin1Char('-'));
}

} // namespace

// The token manager must not be null, and the clock is held by reference, so it has to outlive the
// backend.
BaiduPanBackend::BaiduPanBackend(std::shared_ptr<BaiduOAuthTokenManager> tokens, BaiduPanHosts hosts, Clock *clock)
    : m_tokens(std::move(tokens))
    , m_hosts(std::move(hosts))
    , m_clock(clock ? *clock : Clock::system())
{
    m_client = HttpHost::dioFor(CloudTransferLimits::clientOptions(QUrl()));
    HttpClientOptions downloads = CloudTransferLimits::clientOptions(QUrl());
    // Redirects are answers here: the download link sends the client on to a file server.
    downloads.validateStatus = [](int status) { return status >= 200 && status < 400; };
    m_downloads = HttpHost::dioFor(std::move(downloads));
}

BaiduPanBackend::~BaiduPanBackend() = default;

QString BaiduPanBackend::sandboxRoot() const
{
    const QString root = m_credential.text("sandboxRoot");
    return root.isEmpty() ? kDefaultSandboxRoot : root;
}

QCoro::Task<> BaiduPanBackend::init(CloudCredential credential, QString workDir)
{
    // Set before sandboxRoot() is called below, which reads the root from it. Its tokens are not
    // used for requests; those come from the manager, which may hold fresher ones.
    m_credential = credential;
    if (workDir.endsWith(QLatin1Char('/'))) {
        workDir.chop(1);
    }
    // Joined without a separator, so a non-empty workDir must begin with a slash: "/notes/" under
    // the default root gives "/apps/Wrenly/notes", and "/" gives the root itself.
    m_workDir = sandboxRoot() + workDir;
    m_tokens->setCredential(credential);
    co_return;
}

// Within "/apps/Wrenly/notes", "a.json" becomes "/apps/Wrenly/notes/a.json" and an empty path
// becomes the work folder. A path with a leading slash is taken as absolute already, and a lone
// "/" is kept.
QString BaiduPanBackend::absolute(const QString &path) const
{
    QString result = path.startsWith(QLatin1Char('/')) ? path : m_workDir + QLatin1Char('/') + path;
    while (result.size() > 1 && result.endsWith(QLatin1Char('/'))) {
        result.chop(1);
    }
    return result;
}

QString BaiduPanBackend::keyOf(const QString &absolutePath) const
{
    // The slash belongs to the prefix, so "/apps/Wrenly/notes2/x" is not mistaken for a child of
    // "/apps/Wrenly/notes". Paths outside the work folder keep their absolute form as key.
    const QString prefix = m_workDir + QLatin1Char('/');
    return absolutePath.startsWith(prefix) ? absolutePath.mid(prefix.size()) : absolutePath;
}

QCoro::Task<OrderedJson> BaiduPanBackend::netdiskGet(QString path, Query query)
{
    if (!m_client) {
        throw CloudHttpError(HttpFailure::Kind::Cancelled, std::nullopt, kBaiduPrefix + QStringLiteral(" 连接已关闭"));
    }
    for (int attempt = 0;; ++attempt) {
        // Asked for in each round, so the second try picks up the token that the refresh brought
        // in.
        const QString token = co_await m_tokens->accessToken();
        // Appended to a copy; the original query is used again on the retry and must not collect
        // two tokens.
        Query withToken = query;
        withToken.append({QStringLiteral("access_token"), token});
        const QUrl url = withQuery(m_hosts.netdisk, path, withToken);
        // The netdisk refuses a stale token with errno 31045 or -6, under an
        // error status or a plain 200: one refresh and one more try.
        bool rejected = false;
        try {
            const HttpResponse response = co_await m_client->send(QByteArrayLiteral("GET"), url.toString(QUrl::FullyEncoded),
                                                                  {}, userAgent(), CloudTransferLimits::listing());
            OrderedJson answer = baidu::asJson(response.body);
            // The second answer is returned even if it is another rejection, and the caller's
            // errno check then reports it. This bounds the loop at two requests.
            if (attempt > 0 || !baidu::isTokenRejected(answer)) {
                co_return answer;
            }
            rejected = true;
        } catch (const HttpFailure &failure) {
            if (attempt > 0 || !failure.response() || !baidu::isTokenRejected(baidu::asJson(failure.response()->body))) {
                throw CloudHttpError::from(failure, kBaiduPrefix);
            }
            rejected = true;
        }
        // Awaited here because a coroutine cannot await inside a catch handler. Passing the token
        // that was used lets the manager skip the refresh if another caller has already replaced
        // it.
        if (rejected) {
            co_await m_tokens->refreshRejected(token);
        }
    }
}

// Sends the request once and returns the answer unjudged; callers check its errno themselves.
QCoro::Task<OrderedJson> BaiduPanBackend::netdiskPost(QString path, Query query, QByteArray form)
{
    if (!m_client) {
        throw CloudHttpError(HttpFailure::Kind::Cancelled, std::nullopt, kBaiduPrefix + QStringLiteral(" 连接已关闭"));
    }
    const QString token = co_await m_tokens->accessToken();
    query.append({QStringLiteral("access_token"), token});
    const QUrl url = withQuery(m_hosts.netdisk, path, query);
    HttpHeaders headers = userAgent();
    headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded")});
    try {
        const HttpResponse response = co_await m_client->send(QByteArrayLiteral("POST"), url.toString(QUrl::FullyEncoded),
                                                              form, headers);
        co_return baidu::asJson(response.body);
    } catch (const HttpFailure &failure) {
        throw CloudHttpError::from(failure, kBaiduPrefix);
    }
}

// Besides returning the files it fills the id and time caches, and lookupFsId() calls it for that
// effect alone.
QCoro::Task<QList<CloudFile>> BaiduPanBackend::listFiles(QString folder)
{
    const QString dir = absolute(folder);
    QList<CloudFile> files;
    for (int page = 0; page < kMaxPages; ++page) {
        // Named, not braced inside the co_await: GCC 12 would destroy such a temporary twice.
        const Query query{{QStringLiteral("method"), QStringLiteral("list")},
                          {QStringLiteral("dir"), dir},
                          {QStringLiteral("limit"), QString::number(kPageSize)},
                          {QStringLiteral("start"), QString::number(page * kPageSize)}};
        const OrderedJson answer = co_await netdiskGet(QStringLiteral("/rest/2.0/xpan/file"), query);
        // An answer without a readable errno gives nullopt, which differs from 0 and so ends in
        // the error below.
        const std::optional<qint64> code = baidu::errnoOf(answer);
        // This code yields an empty list rather than an error.
        if (code == -9) {
            co_return QList<CloudFile>{};
        }
        if (code != 0) {
            throw answerError(QStringLiteral("百度列表失败: "), answer);
        }
        for (const baidu::ListedEntry &entry : baidu::listedEntries(answer)) {
            const QString key = keyOf(entry.path);
            if (!entry.fsId.isEmpty()) {
                m_fsIds.insert(key, entry.fsId);
            }
            CloudFile file;
            // Takes the part after the last slash; without a slash lastIndexOf gives -1 and the
            // whole path is the name.
            file.name = entry.path.mid(entry.path.lastIndexOf(QLatin1Char('/')) + 1);
            if (entry.serverMtime > 0) {
                m_mtimes.insert(key, entry.serverMtime);
                file.modified = QDateTime::fromSecsSinceEpoch(entry.serverMtime);
            }
            file.etag = etagOf(entry.serverMtime, entry.md5);
            files.append(file);
        }
        // A page that is not full is the last one. A folder holding exactly kPageSize entries
        // needs a second request, which comes back short and ends the loop.
        if (baidu::listedCount(answer) < kPageSize) {
            co_return files;
        }
    }
    // The page limit stops a server that keeps sending full pages from holding the loop forever.
    throw CloudHttpError(HttpFailure::Kind::BadResponse, std::nullopt,
                         QStringLiteral("百度列表失败: 列表页数超过 %1").arg(kMaxPages));
}

QCoro::Task<QString> BaiduPanBackend::lookupFsId(QString relativePath)
{
    const QString path = absolute(relativePath);
    // "/apps/x/a.json" gives "/apps/x". For "/a.json" the last slash is at 0, and the minimum of 1
    // keeps "/" instead of an empty path.
    const QString parent = path.left(std::max<qsizetype>(path.lastIndexOf(QLatin1Char('/')), 1));
    co_await listFiles(parent);
    const QString fsId = m_fsIds.value(keyOf(path));
    if (fsId.isEmpty()) {
        throw CloudHttpError(HttpFailure::Kind::BadResponse, std::nullopt,
                             QStringLiteral("百度下载失败：文件不存在 ") + relativePath);
    }
    co_return fsId;
}

// Needs up to three steps: the file id, from the cache or a listing of the parent folder; a
// download link for that id; and the bytes behind the link.
QCoro::Task<QByteArray> BaiduPanBackend::downloadBytes(QString relativePath)
{
    const QString key = keyOf(absolute(relativePath));
    QString fsId = m_fsIds.value(key);
    if (fsId.isEmpty()) {
        fsId = co_await lookupFsId(relativePath);
    }
    const Query metas{{QStringLiteral("method"), QStringLiteral("filemetas")},
                      {QStringLiteral("fsids"), QLatin1Char('[') + fsId + QLatin1Char(']')},
                      {QStringLiteral("dlink"), QStringLiteral("1")}};
    const OrderedJson answer = co_await netdiskGet(QStringLiteral("/rest/2.0/xpan/multimedia"), metas);
    const std::optional<QString> link = baidu::downloadLink(answer);
    if (!link) {
        throw answerError(QStringLiteral("百度查询文件信息失败: "), answer);
    }
    QUrl url(*link);
    // The access token goes only to a link of the netdisk's own scheme, never
    // to a plain-text address when the netdisk itself is reached over https.
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != m_hosts.netdisk.scheme().toLower())) {
        throw answerError(QStringLiteral("百度查询文件信息失败: "), answer);
    }
    QUrlQuery query(url);
    // Removed first, so a link that already carries a token does not end up with two.
    query.removeAllQueryItems(QStringLiteral("access_token"));
    const QString token = co_await m_tokens->accessToken();
    query.addQueryItem(QStringLiteral("access_token"), QString::fromLatin1(QUrl::toPercentEncoding(token)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    const HttpResponse response = co_await followDownload(url);
    co_return response.body;
}

QCoro::Task<HttpResponse> BaiduPanBackend::followDownload(QUrl url)
{
    if (!m_downloads) {
        throw CloudHttpError(HttpFailure::Kind::Cancelled, std::nullopt, kBaiduPrefix + QStringLiteral(" 连接已关闭"));
    }
    // Hop 0 is the link itself and hops 1 to 5 are redirects; a redirect in reply to hop 5 ends in
    // the error after the loop.
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        HttpResponse response;
        try {
            response = co_await m_downloads->send(QByteArrayLiteral("GET"), url.toString(QUrl::FullyEncoded), {},
                                                  userAgent(), CloudTransferLimits::file());
        } catch (const HttpFailure &failure) {
            throw CloudHttpError::from(failure, kBaiduPrefix);
        }
        // The download client accepts 200 to 399 only, so a status that gets past this check is a
        // redirect.
        if (response.status < 300) {
            co_return response;
        }
        // Location may be relative, so it is resolved against the address just requested. The
        // token is not appended again for the new address.
        const QUrl next = url.resolved(QUrl(QString::fromUtf8(responseHeader(response, "location").value_or(QByteArray()))));
        const QString scheme = next.scheme().toLower();
        if (!next.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
            throw CloudHttpError::badStatus(response, QStringLiteral("百度下载失败"));
        }
        url = next;
    }
    throw CloudHttpError(HttpFailure::Kind::BadResponse, std::nullopt, QStringLiteral("百度下载失败: 重定向次数过多"));
}

QCoro::Task<baidu::UploadReceipt> BaiduPanBackend::uploadOnce(QByteArray bytes, QString relativePath)
{
    if (!m_client) {
        throw CloudHttpError(HttpFailure::Kind::Cancelled, std::nullopt, kBaiduPrefix + QStringLiteral(" 连接已关闭"));
    }
    const QString path = absolute(relativePath);
    const QString token = co_await m_tokens->accessToken();
    const QUrl url = withQuery(m_hosts.upload, QStringLiteral("/rest/2.0/pcs/file"),
                               {{QStringLiteral("method"), QStringLiteral("upload")},
                                {QStringLiteral("access_token"), token},
                                {QStringLiteral("path"), path},
                                {QStringLiteral("ondup"), QStringLiteral("overwrite")}});
    // 64 random bits make it very unlikely that the boundary occurs inside the file's bytes, which
    // would cut the upload short.
    const QByteArray boundary = QByteArrayLiteral("----WrenlyBoundary")
                                + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    // Encoded so that quotes or line breaks in a name cannot break the part header.
    const QByteArray fileName = QUrl::toPercentEncoding(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1));
    QByteArray body;
    body += "--" + boundary + "\r\n";
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + fileName + "\"\r\n";
    // The empty line ends the part headers. The line break before the closing boundary belongs to
    // the boundary and is not stored as file content.
    body += "Content-Type: application/octet-stream\r\n\r\n";
    body += bytes;
    body += "\r\n--" + boundary + "--\r\n";
    HttpHeaders headers = userAgent();
    headers.append({QByteArrayLiteral("Content-Type"), QByteArrayLiteral("multipart/form-data; boundary=") + boundary});
    HttpResponse response;
    try {
        response = co_await m_client->send(QByteArrayLiteral("POST"), url.toString(QUrl::FullyEncoded), body, headers,
                                           CloudTransferLimits::file());
    } catch (const HttpFailure &failure) {
        throw CloudHttpError::from(failure, kBaiduPrefix);
    }
    const OrderedJson answer = baidu::asJson(response.body);
    const std::optional<baidu::UploadReceipt> receipt = baidu::uploadReceipt(answer);
    if (!receipt) {
        throw answerError(QStringLiteral("百度上传失败: "), answer);
    }
    // Overwriting gives the file a new id: a download must not ask for the old one.
    m_fsIds.insert(keyOf(path), receipt->fsId);
    co_return *receipt;
}

// Uploads until the new version can be told from the known one. Suppose the cached time is 100 and
// the receipt says 100 with no hash: both versions would have the etag "100", so it waits a second
// and uploads again. A receipt of 101 is then accepted.
QCoro::Task<std::optional<QString>> BaiduPanBackend::uploadBytes(QByteArray bytes, QString relativePath)
{
    const QString key = keyOf(absolute(relativePath));
    // Read before the first upload, so that every attempt is compared with the version known at
    // the start.
    const std::optional<qint64> before =
        m_mtimes.contains(key) ? std::optional<qint64>(m_mtimes.value(key)) : std::nullopt;
    for (int attempt = 0;; ++attempt) {
        const baidu::UploadReceipt receipt = co_await uploadOnce(bytes, relativePath);
        if (!receipt.mtime) {
            // The old time no longer describes the file, so it is forgotten; the etag is then the
            // hash alone, or none.
            m_mtimes.remove(key);
            co_return etagOf(0, receipt.md5);
        }
        // A hash tells versions apart by itself, and with no earlier time there is nothing to
        // confuse the new one with, so either case is accepted at once.
        if (!receipt.md5.isEmpty() || !before || *receipt.mtime > *before) {
            m_mtimes.insert(key, *receipt.mtime);
            co_return etagOf(*receipt.mtime, receipt.md5);
        }
        if (attempt == kSameSecondRetries) {
            // The content has been written by now even though the call fails, so a caller must not
            // take this error to mean that the old file is still there.
            throw CloudHttpError(HttpFailure::Kind::BadResponse, std::nullopt,
                                 QStringLiteral("百度上传失败: 文件在同一秒内被改写，稍后重试"));
        }
        co_await m_clock.sleep(std::chrono::seconds(1));
    }
}

QCoro::Task<> BaiduPanBackend::ensureDir(QString absolutePath)
{
    const Query query{{QStringLiteral("method"), QStringLiteral("create")}, {QStringLiteral("isdir"), QStringLiteral("1")}};
    const QByteArray form = "path=" + formValue(absolutePath) + "&rtype=1";
    const OrderedJson answer = co_await netdiskPost(QStringLiteral("/rest/2.0/xpan/file"), query, form);
    const std::optional<qint64> code = baidu::errnoOf(answer);
    // Code -8 is accepted like 0. A missing errno equals neither and throws.
    if (code != 0 && code != -8) {
        throw answerError(QStringLiteral("百度建目录失败: "), answer);
    }
}

QCoro::Task<> BaiduPanBackend::deleteFile(QString relativePath)
{
    const QString path = absolute(relativePath);
    OrderedJson list = OrderedJson::array();
    list.push_back(toStd(path));
    const Query query{{QStringLiteral("method"), QStringLiteral("filemanager")},
                      {QStringLiteral("opera"), QStringLiteral("delete")},
                      {QStringLiteral("async"), QStringLiteral("0")}};
    // The paths travel as a JSON array inside a form field: first dumped as
    // ["/apps/Wrenly/notes/a.json"], then percent-encoded as a whole.
    const QByteArray form = "filelist=" + formValue(QString::fromUtf8(dumpJson(list)));
    const OrderedJson answer = co_await netdiskPost(QStringLiteral("/rest/2.0/xpan/file"), query, form);
    if (baidu::errnoOf(answer) != 0) {
        throw answerError(QStringLiteral("百度删除失败: "), answer);
    }
    // Dropped only once the delete has succeeded. A leftover id would send a later download after
    // a deleted file, and a leftover time would be compared with the next upload of that name.
    m_fsIds.remove(keyOf(path));
    m_mtimes.remove(keyOf(path));
}

// Tries the operations that syncing depends on in their natural order: folder, write, read back,
// delete. The upload caches the file id, so the download needs no listing. If a step throws, the
// probe file may stay behind, and the next test overwrites it.
QCoro::Task<bool> BaiduPanBackend::testConnection()
{
    try {
        co_await ensureDir(m_workDir);
        co_await uploadBytes(QByteArrayLiteral("ok"), kBaiduProbeFile);
        const QByteArray bytes = co_await downloadBytes(kBaiduProbeFile);
        co_await deleteFile(kBaiduProbeFile);
        co_return bytes == "ok";
    } catch (const std::exception &error) {
        // Failures end as a log entry and false, so the caller learns the reason only from the
        // log.
        UnifiedLog::warn(kBaiduPanTag, QStringLiteral("连接测试失败: ") + QString::fromUtf8(error.what()));
    }
    co_return false;
}

// Leaves the token manager alone, because other backends of the same account may share it.
void BaiduPanBackend::dispose()
{
    m_fsIds.clear();
    m_mtimes.clear();
    if (m_client) {
        m_client->cancelAll();
    }
    if (m_downloads) {
        m_downloads->cancelAll();
    }
}

} // namespace morvik
