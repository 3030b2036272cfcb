#include "test_registry.h"

#include <QCoro/QCoroTask>
#include <QProcess>

#include <climits>
#include <coroutine>

namespace {

// Parks the awaiting coroutine until it is resumed by hand, long after the statement that
// started it has ended.
std::coroutine_handle<> parked;

struct Park
{
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { parked = handle; }
    void await_resume() const noexcept {}
};

// Each fault runs in a helper process of its own; the sanitizers must report it and fail it.
int commitFault(int argc, char **argv)
{
    const QByteArray kind = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    if (kind == "coroutine-lambda-capture") {
        // The lambda object dies with the statement; the coroutine still reads its captures.
        volatile int value = 7;
        int seen = 0;
        auto task = [&]() -> QCoro::Task<> {
            co_await Park{};
            seen = value;
        }();
        parked.resume();
        return seen == 7 ? 0 : 3;
    }
    if (kind == "heap-use-after-free") {
        int *volatile cell = new int(1);
        delete cell;
        return *cell == 1 ? 0 : 3;
    }
    if (kind == "signed-overflow") {
        volatile int big = INT_MAX;
        volatile int one = 1;
        const int sum = big + one;
        return sum < 0 ? 0 : 3;
    }
    if (kind == "leak") {
        int *volatile lost = new int[64];
        lost = nullptr;
        return 0;
    }
    return 2;
}

} // namespace

WRENLY_TEST_HELPER("sanitizer-fault", commitFault)

// The sanitizer build only guards anything if each kind of fault it is meant to catch ends the
// process with a failure and a report; otherwise the suite would pass over the finding.
class SanitizerSetupTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void faultFailsTheProcess_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("report");
        QTest::newRow("stack use after scope") << "coroutine-lambda-capture" << QByteArray("stack-use-after-scope");
        QTest::newRow("heap use after free") << "heap-use-after-free" << QByteArray("heap-use-after-free");
        QTest::newRow("undefined behaviour") << "signed-overflow" << QByteArray("signed integer overflow");
        QTest::newRow("leak") << "leak" << QByteArray("detected memory leaks");
    }

    void faultFailsTheProcess()
    {
#ifndef __SANITIZE_ADDRESS__
        QSKIP("built without the sanitizers");
#endif
        QFETCH(QString, kind);
        QFETCH(QByteArray, report);
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The web view tests relax one check; a fault here must meet the defaults.
        env.remove(QStringLiteral("ASAN_OPTIONS"));
        env.remove(QStringLiteral("UBSAN_OPTIONS"));
        env.remove(QStringLiteral("LSAN_OPTIONS"));
        helper.setProcessEnvironment(env);
        helper.start(QCoreApplication::applicationFilePath(), {QStringLiteral("sanitizer-fault"), kind});
        QVERIFY(helper.waitForFinished(60000));
        const QByteArray errors = helper.readAllStandardError();
        QVERIFY2(helper.exitStatus() != QProcess::NormalExit || helper.exitCode() != 0, errors.constData());
        QVERIFY2(errors.contains(report), errors.constData());
    }
};

WRENLY_TEST(SanitizerSetupTest)
#include "sanitizer_setup_test.moc"
