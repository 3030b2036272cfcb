#include "fuzz_support.h"

#include "private_home.h"
#include "log/unified_log.h"
#include "platform/data_folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace wrenly::fuzz {

namespace {

QTemporaryDir *g_scratch = nullptr;
// The engine may close stderr to keep the parsers' chatter out of its report;
// failed checks still reach the terminal through this copy.
int g_reportFd = 2;

} // namespace

QString scratchDir()
{
    return g_scratch ? g_scratch->path() : QString();
}

QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}

QString text(const uint8_t *data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
}

QString xmlEscaped(const QString &text)
{
    QString escaped = text.toHtmlEscaped();
    escaped.replace(QLatin1Char('\r'), QLatin1String("&#13;"));
    return escaped;
}

void fail(const char *file, int line, const char *what)
{
    dprintf(g_reportFd, "%s:%d: check failed: %s\n", file, line, what);
    std::abort();
}

} // namespace wrenly::fuzz

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    using namespace wrenly::fuzz;
    g_reportFd = dup(2);
    if (g_reportFd < 0) {
        g_reportFd = 2;
    }
    // In memory where the machine allows: caches are written with a sync to
    // disk, and a busy disk would otherwise pass for a hanging parser.
    // tools/fuzz.sh names a folder it removes afterwards, since a run that
    // ends on a crash never removes its own.
    const QString memory = QStringLiteral("/dev/shm");
    const QFileInfo shm(memory);
    QString base = qEnvironmentVariable("WRENLY_FUZZ_SCRATCH");
    if (base.isEmpty()) {
        base = shm.isDir() && shm.isWritable() ? memory : QDir::tempPath();
    }
    g_scratch = new QTemporaryDir(base + QStringLiteral("/wrenly-fuzz-XXXXXX"));
    wrenly::testing::usePrivateHome(g_scratch->path());
    std::atexit([] {
        delete g_scratch;
        g_scratch = nullptr;
    });
    new QCoreApplication(*argc, *argv);
    QStandardPaths::setTestModeEnabled(true);
    // Without folders the log never opens a file: millions of inputs would
    // otherwise append millions of lines.
    morvik::UnifiedLog::configure(morvik::DataFolders());
    return 0;
}
