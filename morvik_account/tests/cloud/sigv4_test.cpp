#include "test_registry.h"

#include "cloud/transport/sigv4_signer.h"

using namespace morvik;

namespace {

const QByteArray kEmptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

QDateTime utc(const char *text)
{
    QDateTime time = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    time.setTimeSpec(Qt::UTC);
    return time;
}

} // namespace

class SigV4Test : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void publishedVectors_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QueryParams>("query");
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("signsPayload");
        QTest::addColumn<QString>("accessKey");
        QTest::addColumn<QString>("secretKey");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("signature");
        const QString s3Key = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");
        QTest::newRow("S3 GET Bucket (list objects)")
            << "/" << QueryParams{{"max-keys", "2"}, {"prefix", "J"}} << "examplebucket.s3.amazonaws.com" << true
            << "AKIAIOSFODNN7EXAMPLE" << s3Key << "s3" << "20130524T000000Z"
            << "34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7";
        QTest::newRow("S3 GET Bucket lifecycle")
            << "/" << QueryParams{{"lifecycle", ""}} << "examplebucket.s3.amazonaws.com" << true
            << "AKIAIOSFODNN7EXAMPLE" << s3Key << "s3" << "20130524T000000Z"
            << "fea454ca298b7da1c68078a5d1bdbfbbe0d65c699e0f91ac7a200a0136783543";
        QTest::newRow("suite get-vanilla")
            << "/" << QueryParams{} << "example.amazonaws.com" << false << "AKIDEXAMPLE"
            << "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY" << "service" << "20150830T123600Z"
            << "5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31";
    }
    void publishedVectors()
    {
        QFETCH(QString, path);
        QFETCH(QueryParams, query);
        QFETCH(QString, host);
        QFETCH(bool, signsPayload);
        QFETCH(QString, accessKey);
        QFETCH(QString, secretKey);
        QFETCH(QString, service);
        QFETCH(QString, time);
        QFETCH(QString, signature);

        SigV4Signer::Request request{"GET", path, query, {{"Host", host.toUtf8()}}, kEmptyHash};
        if (signsPayload) {
            request.headers.append({"x-amz-content-sha256", kEmptyHash});
        }
        request.headers.append({"X-Amz-Date", time.toUtf8()});
        const auto signed_ = SigV4Signer::sign(request, {accessKey, secretKey, QStringLiteral("us-east-1"), service},
                                               utc(time.toLatin1().constData()));
        QCOMPARE(signed_.signature, signature);
        QCOMPARE(signed_.authorization,
                 QStringLiteral("AWS4-HMAC-SHA256 Credential=%1/%2/us-east-1/%3/aws4_request, SignedHeaders=%4, Signature=%5")
                     .arg(accessKey, time.left(8), service, signed_.signedHeaders, signature));
    }

    void theAuthorizedRequestIsTheSignedOne()
    {
        const QDateTime time = utc("20130524T000000Z");
        const SigV4Signer::Key key{"AKIAIOSFODNN7EXAMPLE", "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY", "us-east-1", "s3"};
        const HttpHeaders headers = SigV4Signer::authorize("GET", "/", {{"prefix", "J"}, {"max-keys", "2"}}, {},
                                                           "examplebucket.s3.amazonaws.com", key, time);
        QCOMPARE(headers.size(), 4);
        QCOMPARE(headers[0], (std::pair<QByteArray, QByteArray>("Host", "examplebucket.s3.amazonaws.com")));
        QVERIFY(headers[3].second.endsWith("Signature=34b48302e7b5fa45bde8084f4b7868a86f0a534bc59db6670ed5711ef69dc6f7"));
        QCOMPARE(SigV4Signer::target("/", {{"prefix", "J"}, {"max-keys", "2"}}), QStringLiteral("/?max-keys=2&prefix=J"));
    }

    void uriEncoding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("unreserved") << "AZaz09-_.~" << "AZaz09-_.~";
        QTest::newRow("space") << "a b" << "a%20b";
        QTest::newRow("parentheses") << "(1)" << "%281%29";
        QTest::newRow("slash") << "a/b" << "a%2Fb";
        QTest::newRow("plus and equals") << "a+b=c" << "a%2Bb%3Dc";
        QTest::newRow("star, bang, quote") << "*!'" << "%2A%21%27";
        QTest::newRow("percent") << "100%" << "100%25";
        QTest::newRow("ampersand, hash, question") << "&#?" << "%26%23%3F";
        QTest::newRow("Chinese") << "读书" << "%E8%AF%BB%E4%B9%A6";
        QTest::newRow("accent") << "é" << "%C3%A9";
    }
    void uriEncoding()
    {
        QFETCH(QString, text);
        QTEST(SigV4Signer::uriEncode(text), "encoded");
    }

    void canonicalForms()
    {
        QCOMPARE(SigV4Signer::canonicalUri(QStringLiteral("/b/DaVerevo/books/a b (1).json")),
                 QStringLiteral("/b/DaVerevo/books/a%20b%20%281%29.json"));
        QCOMPARE(SigV4Signer::canonicalQuery({{"start-after", "D/b/x"}, {"prefix", "D/b/"}, {"list-type", "2"}}),
                 QStringLiteral("list-type=2&prefix=D%2Fb%2F&start-after=D%2Fb%2Fx"));
        QCOMPARE(SigV4Signer::amzDate(QDateTime(QDate(2024, 5, 1), QTime(9, 30, 5), Qt::UTC)),
                 QStringLiteral("20240501T093005Z"));
    }
};

WRENLY_TEST(SigV4Test)
#include "sigv4_test.moc"
