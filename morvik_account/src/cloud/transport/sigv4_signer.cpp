/*
 * Signs HTTP requests with AWS Signature Version 4. authorize hashes the body, sets the headers to
 * be signed and has sign build the canonical request, the string to sign and, with a key derived
 * from the secret, the signature. The same encoders also produce the target that goes on the wire,
 * so the URL sent matches the one signed. Nothing is kept between calls; the time comes from the
 * caller.
 */
#include "sigv4_signer.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <algorithm>
#include <map>

namespace morvik {

namespace {

QByteArray hmac(const QByteArray &key, const QByteArray &data)
{
    // Qt takes the message first and the key second, the reverse of this helper; swapped, the
    // result would be a wrong signature and no error.
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

} // namespace

// Works on UTF-8 bytes: "é" becomes "%C3%A9", a space "%20" and not "+", and a slash "%2F". The
// hex digits must be upper case, since the signature covers this very text.
QString SigV4Signer::uriEncode(const QString &text)
{
    static const char kHex[] = "0123456789ABCDEF";
    QString encoded;
    for (const char byte : text.toUtf8()) {
        // Plain char may be signed, and a byte from 0x80 up would then give a negative index into
        // kHex.
        const auto c = static_cast<unsigned char>(byte);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == '.' || c == '~') {
            encoded.append(QLatin1Char(char(c)));
        } else {
            encoded.append(QLatin1Char('%'));
            encoded.append(QLatin1Char(kHex[c >> 4]));
            encoded.append(QLatin1Char(kHex[c & 0xF]));
        }
    }
    return encoded;
}

// Encodes between the slashes and keeps them: "/a b/c" becomes "/a%20b/c". The path must come
// unencoded, as "%20" would turn into "%2520".
QString SigV4Signer::canonicalUri(const QString &path)
{
    QStringList pieces = path.split(QLatin1Char('/'));
    for (QString &piece : pieces) {
        piece = uriEncode(piece);
    }
    return pieces.join(QLatin1Char('/'));
}

QString SigV4Signer::canonicalQuery(const QueryParams &query)
{
    QList<std::pair<QString, QString>> encoded;
    for (const auto &[name, value] : query) {
        encoded.append({uriEncode(name), uriEncode(value)});
    }
    // Sorted after encoding, as the standard asks, by name and then by value. The encoded text is
    // ASCII, so QString order is byte order.
    std::sort(encoded.begin(), encoded.end());
    QStringList pairs;
    for (const auto &[name, value] : encoded) {
        // An empty value still gets its "=".
        pairs.append(name + QLatin1Char('=') + value);
    }
    return pairs.join(QLatin1Char('&'));
}

QByteArray SigV4Signer::sha256Hex(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QString SigV4Signer::amzDate(const QDateTime &time)
{
    // The quoted T and Z are literal letters, so the conversion to UTC must come first to make the
    // Z true.
    return time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

QString SigV4Signer::dateStamp(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyyMMdd"));
}

SigV4Signer::Signature SigV4Signer::sign(const Request &request, const Key &key, const QDateTime &time)
{
    // Header names are case-insensitive; the canonical form is lower case, sorted.
    std::map<QString, QString> headers;
    for (const auto &[name, value] : request.headers) {
        // The map does the sorting; a name given twice keeps its last value.
        headers[QString::fromLatin1(name).toLower()] = QString::fromUtf8(value).trimmed();
    }
    QString canonicalHeaders;
    QStringList names;
    for (const auto &[name, value] : headers) {
        canonicalHeaders += name + QLatin1Char(':') + value + QLatin1Char('\n');
        names.append(name);
    }

    Signature signature;
    signature.signedHeaders = names.join(QLatin1Char(';'));
    // Each header line already ends in a newline, so the one added after them makes the blank line
    // that the format requires before the signed names.
    signature.canonicalRequest = QString::fromLatin1(request.method.toUpper()) + QLatin1Char('\n')
                                 + canonicalUri(request.path) + QLatin1Char('\n') + canonicalQuery(request.query)
                                 + QLatin1Char('\n') + canonicalHeaders + QLatin1Char('\n') + signature.signedHeaders
                                 + QLatin1Char('\n') + QString::fromLatin1(request.payloadHash);

    // Scope and full timestamp come from the same time value, so their days cannot differ around
    // midnight.
    const QString stamp = dateStamp(time);
    const QString scope = stamp + QLatin1Char('/') + key.region + QLatin1Char('/') + key.service
                          + QStringLiteral("/aws4_request");
    signature.stringToSign = QStringLiteral("AWS4-HMAC-SHA256\n") + amzDate(time) + QLatin1Char('\n') + scope
                             + QLatin1Char('\n')
                             + QString::fromLatin1(sha256Hex(signature.canonicalRequest.toUtf8()));

    // Each step's raw output is the key of the next, in the fixed order date, region, service,
    // terminator. Only the final signature is turned into hex.
    QByteArray signingKey = hmac((QStringLiteral("AWS4") + key.secretKey).toUtf8(), stamp.toUtf8());
    signingKey = hmac(signingKey, key.region.toUtf8());
    signingKey = hmac(signingKey, key.service.toUtf8());
    signingKey = hmac(signingKey, QByteArrayLiteral("aws4_request"));
    signature.signature = QString::fromLatin1(hmac(signingKey, signature.stringToSign.toUtf8()).toHex());
    signature.authorization = QStringLiteral("AWS4-HMAC-SHA256 Credential=") + key.accessKey + QLatin1Char('/')
                              + scope + QStringLiteral(", SignedHeaders=") + signature.signedHeaders
                              + QStringLiteral(", Signature=") + signature.signature;
    return signature;
}

HttpHeaders SigV4Signer::authorize(const QByteArray &method, const QString &path, const QueryParams &query,
                                   const QByteArray &body, const QString &host, const Key &key, const QDateTime &time)
{
    // The hash must be of the exact bytes sent: it goes both into the canonical request and into
    // the x-amz-content-sha256 header.
    Request request{method, path, query, {}, sha256Hex(body)};
    request.headers = {{QByteArrayLiteral("Host"), host.toUtf8()},
                       {QByteArrayLiteral("x-amz-content-sha256"), request.payloadHash},
                       {QByteArrayLiteral("X-Amz-Date"), amzDate(time).toUtf8()}};
    // Authorization is added to a copy, because a signature cannot cover the header that carries
    // it.
    HttpHeaders headers = request.headers;
    headers.append({QByteArrayLiteral("Authorization"), sign(request, key, time).authorization.toUtf8()});
    return headers;
}

QString SigV4Signer::target(const QString &path, const QueryParams &query)
{
    // Without a query there is no "?" either.
    return query.isEmpty() ? canonicalUri(path) : canonicalUri(path) + QLatin1Char('?') + canonicalQuery(query);
}

} // namespace morvik
