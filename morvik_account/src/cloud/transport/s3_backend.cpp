/*
 * Stores the files of a work folder as objects on an S3-compatible server. init turns the
 * credential into a base URL, a Host value and a bucket path, then creates the client; the file
 * calls turn relative paths into keys and go through one request method, which signs, sends and
 * rewords failures. Listings are read page by page and come back complete or not at all. After
 * dispose the client is gone and further requests throw.
 */
#include "s3_backend.h"

#include "cloud_http_error.h"
#include "cloud_transfer_limits.h"

#include "cloud/cloud_url.h"
#include "log/unified_log.h"
#include "network/http_host.h"
#include "platform/clock.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>

namespace morvik {

namespace {

const QString kS3Tag = QStringLiteral("S3");
const QString kProbeKey = QStringLiteral(".sync_test");
const QByteArray kProbeBytes = QByteArrayLiteral("morvik_sync_connection_test");

HttpHeaders octetStream()
{
    return {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/octet-stream")}};
}

QString stripEtagQuotes(QString etag)
{
    // ETags come quoted, in headers as in listings, and sometimes with the quotes still written as
    // entities. Both sources end up bare here, so that the etag of an upload can equal the one
    // listed later.
    etag.remove(QLatin1String("&#34;"));
    etag.remove(QLatin1String("&quot;"));
    etag.remove(QLatin1Char('"'));
    return etag;
}

// "HTTP 403 SignatureDoesNotMatch": the status and the error code of the
// answer, never its message (which may echo the request).
CloudHttpError describe(const HttpFailure &failure)
{
    // Without an answer there is no status or code to show, so timeouts and connection trouble get
    // the general wording.
    if (failure.kind() != HttpFailure::Kind::BadResponse || !failure.response()) {
        return CloudHttpError::from(failure, QStringLiteral("S3"));
    }
    QString text = QStringLiteral("S3 请求失败: HTTP %1").arg(failure.response()->status);
    if (const std::optional<QString> code = S3Backend::errorCode(failure.response()->body)) {
        text += QLatin1Char(' ') + *code;
    }
    return CloudHttpError(failure.kind(), failure.response(), text);
}

// A listing that cannot be read to its end: taken as complete, the files it
// missed would read as deleted.
CloudHttpError incompleteListing(const QString &cause)
{
    return CloudHttpError(HttpFailure::Kind::BadResponse, std::nullopt, QStringLiteral("S3 列表不完整：") + cause);
}

} // namespace

// A null clock means the system clock. A given clock is kept by reference and must outlive the
// backend.
S3Backend::S3Backend(Clock *clock)
    : m_clock(clock ? *clock : Clock::system())
{
}

S3Backend::~S3Backend() = default;

bool S3Backend::detectPathStyle(const QString &endpoint)
{
    if (endpoint.isEmpty()) {
        return false;
    }
    // Without a scheme, QUrl would take the "localhost" of "localhost:9000" for the scheme and
    // find no host.
    const QUrl url(endpoint.startsWith(QLatin1String("http")) ? endpoint : QStringLiteral("https://") + endpoint);
    if (!url.isValid()) {
        return false;
    }
    const QString host = url.host().toLower();
    if (host.isEmpty()) {
        return false;
    }
    static const QRegularExpression ipv4(QStringLiteral(R"(^\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}$)"));
    // host() leaves out the port, so a colon here can only come from an IPv6 address.
    return ipv4.match(host).hasMatch() || host == QLatin1String("localhost") || host.contains(QLatin1Char(':'))
           || host.contains(QLatin1String("minio")) || host.contains(QLatin1String("r2.cloudflarestorage.com"));
}

QCoro::Task<> S3Backend::init(CloudCredential credential, QString workDir)
{
    m_workDir = workDir;
    m_config = CloudConfig::fromCredentialFields(credential.fields());

    QString endpoint = m_config.endpoint.trimmed();
    if (!endpoint.startsWith(QLatin1String("http://")) && !endpoint.startsWith(QLatin1String("https://"))) {
        endpoint.prepend(QLatin1String("https://"));
    }
    while (endpoint.endsWith(QLatin1Char('/'))) {
        endpoint.chop(1);
    }
    const QUrl parsed(endpoint);
    const QString scheme = parsed.scheme().isEmpty() ? QStringLiteral("https") : parsed.scheme().toLower();
    QString host = parsed.host();
    // Bucket "books" on host "storage" becomes "books.storage"; a host that already starts with
    // "books." is left alone, so the bucket is not put in twice.
    if (!m_config.pathStyle && !host.startsWith(m_config.bucket + QLatin1Char('.'))) {
        host = m_config.bucket + QLatin1Char('.') + host;
    }
    // The authority is written once and used for the URL, the Host header and
    // the signature alike, so all three agree byte for byte (IPv6 brackets,
    // and a port only when it is not the scheme's own).
    QUrl base;
    base.setScheme(scheme);
    base.setHost(host);
    const int defaultPort = scheme == QLatin1String("http") ? 80 : 443;
    // With https, port 443 is left out and port 9000 is kept.
    if (parsed.port() != -1 && parsed.port() != defaultPort) {
        base.setPort(parsed.port());
    }
    m_hostHeader = base.authority(QUrl::FullyEncoded);
    m_baseUrl = scheme + QStringLiteral("://") + m_hostHeader;
    m_bucketPath = m_config.pathStyle ? QLatin1Char('/') + m_config.bucket : QString();

    m_client = HttpHost::dioFor(CloudTransferLimits::clientOptions(QUrl(m_baseUrl)));
    co_return;
}

// Object keys carry no leading slash: work folder "/w" and path "books/a.json" give
// "w/books/a.json".
QString S3Backend::keyOf(const QString &relativePath) const
{
    return collapsedSlashes(m_workDir.mid(m_workDir.startsWith(QLatin1Char('/')) ? 1 : 0) + QLatin1Char('/')
                           + relativePath);
}

// The key "w/a.json" becomes "/bucket/w/a.json" in path style, and "/w/a.json" when the host name
// already holds the bucket.
QString S3Backend::fullPath(const QString &key) const
{
    return m_bucketPath.isEmpty() ? QLatin1Char('/') + key : m_bucketPath + QLatin1Char('/') + key;
}

// The parameters are taken by value because this coroutine suspends in send, and references to a
// caller's temporaries could dangle by then.
QCoro::Task<HttpResponse> S3Backend::request(QByteArray method, QString path, QueryParams query, QByteArray body,
                                             HttpHeaders extraHeaders, HttpRequestLimits limits)
{
    if (!m_client) {
        throw CloudHttpError(HttpFailure::Kind::Cancelled, std::nullopt, QStringLiteral("S3 连接已关闭"));
    }
    // Signing reads method and body, so it must come before both are moved into send.
    HttpHeaders headers = SigV4Signer::authorize(
        method, path, query, body, m_hostHeader,
        {m_config.accessKey, m_config.secretKey, m_config.region, QStringLiteral("s3")}, m_clock.now().toUTC());
    // These headers are added after signing and are not covered by the signature. That is allowed
    // for Content-Type, but an x-amz- header has to be signed and must not be passed this way.
    headers.append(extraHeaders);
    // Built from the same path and query that were signed; a target encoded in another way would
    // fail the server's signature check.
    const QString target = SigV4Signer::target(path, query);
    try {
        co_return co_await m_client->send(std::move(method), target, std::move(body), std::move(headers), limits);
    } catch (const HttpFailure &failure) {
        throw describe(failure);
    }
}

S3Backend::ListPage S3Backend::parseListXml(const QString &text, const QString &prefix)
{
    // A real XML reader, not patterns: keys come with their entities decoded
    // ("&amp;" in a key is "&"), and a body of unclosed elements costs one pass,
    // not one pass per element. An answer cut short or malformed is not whole.
    ListPage page;
    bool rootSeen = false;
    bool truncatedSeen = false;
    QXmlStreamReader xml(text);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) {
            continue;
        }
        if (!rootSeen) {
            rootSeen = true;
            // Any other root, such as an HTML page sent with status 200, returns with whole still
            // false, and listFiles refuses it.
            if (xml.name() != u"ListBucketResult") {
                return page;
            }
            continue;
        }
        if (xml.name() == u"IsTruncated" && !truncatedSeen) {
            truncatedSeen = true;
            // Reading the text also moves the reader past the closing tag. Only the exact text
            // "true" counts as truncated.
            page.truncated = xml.readElementText(QXmlStreamReader::SkipChildElements) == u"true";
            continue;
        }
        if (xml.name() == u"NextContinuationToken" && !page.nextToken) {
            // An empty token counts as none, so that listFiles can go on from the last key
            // instead.
            if (QString token = xml.readElementText(QXmlStreamReader::SkipChildElements); !token.isEmpty()) {
                page.nextToken = std::move(token);
            }
            continue;
        }
        if (xml.name() != u"Contents") {
            continue;
        }
        QString key;
        QString etag;
        QString modified;
        // Walks the direct children of one Contents element and stops at its closing tag or at an
        // error.
        while (xml.readNextStartElement()) {
            QString *field = xml.name() == u"Key"            ? &key
                             : xml.name() == u"ETag"         ? &etag
                             : xml.name() == u"LastModified" ? &modified
                                                             : nullptr;
            // Qt reads included child elements by recursion, one call per
            // level; skipping them is a loop.
            if (!field) {
                xml.skipCurrentElement();
                continue;
            }
            const QString value = xml.readElementText(QXmlStreamReader::SkipChildElements);
            // The first non-empty value of a repeated field stays.
            if (field->isEmpty()) {
                *field = value;
            }
        }
        // An entry cut off midway is dropped here; the same error also leaves the page not whole,
        // so the loss does not go unnoticed.
        if (xml.hasError() || key.isEmpty()) {
            continue;
        }
        // A page that ends in folder markers still pages on from its last key.
        page.lastKey = key;
        // A key ending in "/" is a folder marker and has no file name to list.
        if (key.endsWith(QLatin1Char('/'))) {
            continue;
        }
        QString rest = key.startsWith(prefix) ? key.mid(prefix.size()) : key;
        if (rest.startsWith(QLatin1Char('/'))) {
            rest.remove(0, 1);
        }
        CloudFile file;
        // With prefix "w/books/", the key "w/books/a.json" gives "a.json", and "w/books/x/b.json"
        // gives "b.json".
        file.name = rest.mid(rest.lastIndexOf(QLatin1Char('/')) + 1);
        if (QString stripped = stripEtagQuotes(etag); !stripped.isEmpty()) {
            file.etag = std::move(stripped);
        }
        // An unreadable time leaves the field unset; the file is still listed.
        const QDateTime time = QDateTime::fromString(modified, Qt::ISODateWithMs);
        if (time.isValid()) {
            file.modified = time;
        }
        page.files.append(file);
    }
    // A body that ends before its root is closed sets a reader error, so an answer cut short fails
    // here even if each entry read was fine.
    page.whole = rootSeen && !xml.hasError();
    return page;
}

std::optional<QString> S3Backend::errorCode(const QByteArray &body)
{
    static const QRegularExpression code(QStringLiteral("<Code>([A-Za-z0-9.]+)</Code>"));
    // The cut bounds the search however large the body is; a code that lies beyond it is not
    // found. The pattern admits only letters, digits and dots, so no markup gets into the error
    // text.
    const auto match = code.match(QString::fromUtf8(body.left(kErrorBytesRead)));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    return match.captured(1);
}

QCoro::Task<QList<CloudFile>> S3Backend::listFiles(QString folder)
{
    // The "/" keeps "books" from also listing "books-old/".
    QString prefix = keyOf(folder);
    if (!prefix.endsWith(QLatin1Char('/'))) {
        prefix += QLatin1Char('/');
    }
    const QString path = m_bucketPath.isEmpty() ? QStringLiteral("/") : m_bucketPath;
    QList<CloudFile> files;
    std::optional<QString> token;
    std::optional<QString> startAfter;
    std::optional<QByteArray> lastKey;
    // Complements the key check below, which a page without keys passes by: a server handing out
    // tokens A, B, A is stopped at the second A.
    QSet<QString> tokensSeen;
    for (int page = 1;; ++page) {
        // Tested before the request, so exactly kMaxListPages pages may be fetched.
        if (page > kMaxListPages) {
            throw incompleteListing(QStringLiteral("超过 %1 页仍未列完").arg(kMaxListPages));
        }
        QueryParams query{{QStringLiteral("list-type"), QStringLiteral("2")}, {QStringLiteral("prefix"), prefix}};
        // At most one of the two positions is sent, and the token has precedence.
        if (token) {
            query.append({QStringLiteral("continuation-token"), *token});
        } else if (startAfter) {
            query.append({QStringLiteral("start-after"), *startAfter});
        }
        const HttpResponse response = co_await request(QByteArrayLiteral("GET"), path, query);
        ListPage listed = parseListXml(QString::fromUtf8(response.body), prefix);
        if (!listed.whole) {
            throw incompleteListing(QStringLiteral("第 %1 页的应答不完整或无法解析").arg(page));
        }
        files.append(listed.files);
        // The only successful way out: a whole page that says nothing follows.
        if (!listed.truncated) {
            co_return files;
        }
        // Keys come in ascending byte order: a page that does not end past
        // the one before is the same page again.
        if (listed.lastKey) {
            // Compared as UTF-8 because QString orders by UTF-16 units, which differs beyond
            // U+FFFF: U+1F600 sorts before U+FF01 in UTF-16 but after it in UTF-8.
            const QByteArray key = listed.lastKey->toUtf8();
            if (lastKey && key <= *lastKey) {
                throw incompleteListing(QStringLiteral("第 %1 页没有列出新的文件，服务器在原地翻页").arg(page));
            }
            lastKey = key;
        }
        if (listed.nextToken) {
            if (tokensSeen.contains(*listed.nextToken)) {
                throw incompleteListing(QStringLiteral("服务器重复给出同一个续页标记"));
            }
            tokensSeen.insert(*listed.nextToken);
            token = listed.nextToken;
        } else if (listed.lastKey) {
            // A server that pages by key only: on from the last key.
            token.reset();
            startAfter = listed.lastKey;
        } else {
            throw incompleteListing(QStringLiteral("服务器标明还有下一页，却没有给出续页标记"));
        }
    }
}

QCoro::Task<QByteArray> S3Backend::downloadBytes(QString relativePath)
{
    // Hands on the task of downloadFile with an empty progress callback, so both downloads share
    // the same limits and path.
    return downloadFile(std::move(relativePath), {});
}

QCoro::Task<QByteArray> S3Backend::downloadFile(QString relativePath, Progress progress)
{
    HttpRequestLimits limits = CloudTransferLimits::file();
    limits.onProgress = std::move(progress);
    const HttpResponse response =
        co_await request(QByteArrayLiteral("GET"), fullPath(keyOf(relativePath)), {}, {}, {}, std::move(limits));
    co_return response.body;
}

QCoro::Task<std::optional<QString>> S3Backend::uploadBytes(QByteArray bytes, QString relativePath)
{
    const HttpResponse response =
        co_await request(QByteArrayLiteral("PUT"), fullPath(keyOf(relativePath)), {}, std::move(bytes),
                         octetStream(), CloudTransferLimits::file());
    const std::optional<QByteArray> etag = responseHeader(response, "etag");
    if (!etag) {
        // The upload has succeeded all the same; the server just named no etag.
        co_return std::nullopt;
    }
    co_return stripEtagQuotes(QString::fromLatin1(*etag));
}

// Writes, reads back and deletes a small object under the work folder, so true means that all
// three operations work with these credentials. A failure is logged and answered with false.
QCoro::Task<bool> S3Backend::testConnection()
{
    try {
        const QString path = fullPath(keyOf(kProbeKey));
        co_await request(QByteArrayLiteral("PUT"), path, {}, kProbeBytes,
                         octetStream());
        const HttpResponse readBack = co_await request(QByteArrayLiteral("GET"), path);
        // A success status alone proves little: something in between may answer 200 with a page of
        // its own.
        if (readBack.body != kProbeBytes) {
            UnifiedLog::warn(kS3Tag, QStringLiteral("连接测试失败: 读回的测试对象内容不一致"));
            co_return false;
        }
        co_await request(QByteArrayLiteral("DELETE"), path);
        co_return true;
    } catch (const std::exception &error) {
        UnifiedLog::warn(kS3Tag, QStringLiteral("连接测试失败: ") + QString::fromUtf8(error.what()));
    }
    co_return false;
}

void S3Backend::dispose()
{
    // request() tests this pointer, so later calls fail as Cancelled until init makes a new
    // client.
    m_client.reset();
}

} // namespace morvik
