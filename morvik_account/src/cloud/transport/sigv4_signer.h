#pragma once

#include "network/http_client.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace morvik {

using QueryParams = QList<std::pair<QString, QString>>;

// AWS Signature Version 4 ("AWS4-HMAC-SHA256") over a request exactly as it
// will be sent: the same path, query, header values and body.
class SigV4Signer
{
public:
    struct Key
    {
        QString accessKey;
        QString secretKey;
        QString region;
        QString service;
    };

    struct Request
    {
        QByteArray method;
        // The request path before encoding ("/bucket/DaVerevo/books/a b.json").
        QString path;
        // Names and values before encoding, in any order.
        QueryParams query;
        // Every header to sign, with the value it is sent with.
        HttpHeaders headers;
        // Lower-case hex SHA-256 of the body.
        QByteArray payloadHash;
    };

    struct Signature
    {
        QString canonicalRequest;
        QString stringToSign;
        QString signature;
        QString signedHeaders;
        // The value of the Authorization header.
        QString authorization;
    };

    // `time` in UTC; the headers named in the request are all signed.
    static Signature sign(const Request &request, const Key &key, const QDateTime &time);

    // The headers that sign a request to `host`: Host (sent as it is signed),
    // x-amz-content-sha256, X-Amz-Date and Authorization.
    static HttpHeaders authorize(const QByteArray &method, const QString &path, const QueryParams &query,
                                 const QByteArray &body, const QString &host, const Key &key, const QDateTime &time);
    // The encoded path and query the signed request is sent with.
    static QString target(const QString &path, const QueryParams &query);

    // Every byte of the UTF-8 form percent-encoded with upper-case hex, except
    // A-Z, a-z, 0-9, "-", "_", "." and "~".
    static QString uriEncode(const QString &text);
    // The path split at "/", each piece encoded, joined again: also the path
    // the request is sent with.
    static QString canonicalUri(const QString &path);
    // Sorted by encoded name, then value: also the query the request is sent with.
    static QString canonicalQuery(const QueryParams &query);
    static QByteArray sha256Hex(const QByteArray &bytes);
    // YYYYMMDD'T'HHMMSS'Z'
    static QString amzDate(const QDateTime &time);
    static QString dateStamp(const QDateTime &time);
};

} // namespace morvik
