/*
 * Runs one set of checks on listing, upload, download, etags and the connection test against the
 * backends that PeerSuite offers. The _data slot beside a test adds the rows, one run of the test
 * body for each, and some tests name the peers they apply to. The body takes an initialised
 * backend from current() and drives its coroutines through kittest::settle, which returns an
 * outcome holding a value or an error instead of throwing.
 */
#include "test_registry.h"

#include "peer_suite.h"

#include "network/http_client.h"

using namespace morvik;
using namespace cloudtest;

// Every transport keeps the same promises to the sync engine; this suite asks
// each of them, against a real server where there is one.
class BackendContractTest : public PeerSuite
{
    Q_OBJECT

    // The backend of the current data row, initialised for the test's work folder.
    std::unique_ptr<CloudBackend> current(bool workable = true)
    {
        PeerSet::Connection connection = connect(workable);
        // init has to succeed even for a connection that is not workable, since the tests expect
        // the refusal from the first request. Null here makes the caller's QVERIFY fail.
        if (!kittest::settle(connection.backend->init(connection.credential, workDir)).ok()) {
            return nullptr;
        }
        // The backend is a member of a local struct, not a local itself, so returning the
        // unique_ptr needs the explicit move.
        return std::move(connection.backend);
    }

private Q_SLOTS:
    void aMissingFolderListsEmpty_data() { addPeerRows(); }
    void aMissingFolderListsEmpty()
    {
        auto backend = current();
        QVERIFY(backend);
        const auto files = kittest::settle(backend->listFiles(QStringLiteral("never-written")));
        QVERIFY2(files.ok(), qPrintable(wrenly::testing::errorText(files)));
        QVERIFY(files.value->isEmpty());
    }

    void theUploadEtagIsTheListedEtag_data() { addPeerRows(); }
    void theUploadEtagIsTheListedEtag()
    {
        auto backend = current();
        QVERIFY(backend);
        QMap<QString, QString> uploaded;
        for (const QString &name : {QStringLiteral("a.json"), QStringLiteral("读书 (1) #2.json")}) {
            const auto etag = kittest::settle(backend->uploadBytes("{\"v\":1}", QStringLiteral("notes/") + name));
            QVERIFY2(etag.ok(), qPrintable(wrenly::testing::errorText(etag)));
            QVERIFY2(etag.value->has_value(), qPrintable(name));
            uploaded.insert(name, **etag.value);
        }
        // A sibling folder whose name begins like the listed one.
        QVERIFY(kittest::settle(backend->uploadBytes("{}", QStringLiteral("notes-old/x.json"))).ok());

        const auto files = kittest::settle(backend->listFiles(QStringLiteral("notes")));
        QVERIFY2(files.ok(), qPrintable(wrenly::testing::errorText(files)));
        QMap<QString, QString> listed;
        for (const CloudFile &file : *files.value) {
            listed.insert(file.name, file.etag.value_or(QStringLiteral("<none>")));
        }
        QCOMPARE(listed, uploaded);

        // New content, new etag, and the listing follows.
        const auto changed = kittest::settle(backend->uploadBytes("{\"v\":22}", QStringLiteral("notes/a.json")));
        QVERIFY(changed.ok());
        QVERIFY(*changed.value != uploaded.value(QStringLiteral("a.json")));
        const auto relisted = kittest::settle(backend->listFiles(QStringLiteral("notes")));
        QVERIFY(relisted.ok());
        for (const CloudFile &file : *relisted.value) {
            if (file.name == QLatin1String("a.json")) {
                QCOMPARE(file.etag, *changed.value);
            }
        }
    }

    void aDownloadReturnsTheBytes_data() { addPeerRows(); }
    void aDownloadReturnsTheBytes()
    {
        auto backend = current();
        QVERIFY(backend);
        // The length of 21 is given because the text holds a NUL byte; without it the array would
        // end after "binary".
        QByteArray bytes("binary\0\xff\xfe text 读书", 21);
        QVERIFY(kittest::settle(backend->uploadBytes(bytes, QStringLiteral("files/book one.pdf"))).ok());
        const auto downloaded = kittest::settle(backend->downloadBytes(QStringLiteral("files/book one.pdf")));
        QVERIFY2(downloaded.ok(), qPrintable(wrenly::testing::errorText(downloaded)));
        QCOMPARE(*downloaded.value, bytes);
        // A missing file is a failure, unlike a missing folder, which lists empty.
        QVERIFY(!kittest::settle(backend->downloadBytes(QStringLiteral("files/missing.pdf"))).ok());
    }

    void theConnectionTestTellsRightFromWrong_data() { addPeerRows(); }
    void theConnectionTestTellsRightFromWrong()
    {
        auto good = current(true);
        auto wrong = current(false);
        QVERIFY(good && wrong);
        QCOMPARE(*kittest::settle(good->testConnection()).value, true);
        // Wrong credentials are an answer, not an error: the call completes with false.
        QCOMPARE(*kittest::settle(wrong->testConnection()).value, false);
    }

    // A WebDAV listing is one answer; paging is S3's.
    void manyRecordsListWhole_data() { addPeerRows({"memory", "moto", "baidu"}); }
    void manyRecordsListWhole()
    {
        auto backend = current();
        QVERIFY(backend);
        // Three pages of the S3 server's hundred, the middle one ending in a folder marker.
        QSet<QString> expected;
        for (int i = 0; i < 250; ++i) {
            const QString name = QStringLiteral("%1.json").arg(i, 4, 10, QLatin1Char('0'));
            expected.insert(name);
            QVERIFY(kittest::settle(backend->uploadBytes(QByteArray::number(i), QStringLiteral("notes/") + name)).ok());
        }
        // In byte order "0198/" comes right after "0198.json", since the dot sorts before the
        // slash. With 199 records ahead of it, the marker is key 200 and closes the second page of
        // a hundred; the last 51 records follow on the third.
        QVERIFY(kittest::settle(backend->uploadBytes("", QStringLiteral("notes/0198/"))).ok());
        const auto files = kittest::settle(backend->listFiles(QStringLiteral("notes")));
        QVERIFY2(files.ok(), qPrintable(wrenly::testing::errorText(files)));
        QSet<QString> listed;
        for (const CloudFile &file : *files.value) {
            // The marker may or may not show up as an entry, so the comparison is limited to the
            // records.
            if (file.name.endsWith(QLatin1String(".json"))) {
                listed.insert(file.name);
            }
        }
        QCOMPARE(listed, expected);
    }

    void motoRefusesAWrongSecret_data() { addPeerRows({"moto"}); }
    void motoRefusesAWrongSecret()
    {
        auto wrong = current(false);
        QVERIFY(wrong);
        const auto refused = kittest::settle(wrong->listFiles(QStringLiteral("notes")));
        const auto error = wrenly::testing::errorOf<HttpFailure>(refused);
        // Where the connection test answers false, a listing must fail with the server's response
        // still attached, so that status and error code can be read from it.
        QVERIFY(error);
        QCOMPARE(error->response()->status, 403);
        const QString text = wrenly::testing::errorText(refused);
        QVERIFY2(text.contains(QStringLiteral("SignatureDoesNotMatch")), qPrintable(text));
    }
};

WRENLY_TEST(BackendContractTest)
#include "backend_contract_test.moc"
