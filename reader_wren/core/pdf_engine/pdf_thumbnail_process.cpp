/*
 * Starts the helper program for one PDF, waits for it within a time limit and turns its output
 * into a thumbnail. run checks the file and the helper first, then starts the process and kills it
 * if time runs out. However the process ended, its collected output goes through parseOutput
 * together with the kind of ending, so a page count reported before a kill or a crash is still
 * used.
 */
#include "pdf_thumbnail_process.h"

#include "pdf_error.h"

#include "log/unified_log.h"

#include <QCoro/QCoroProcess>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

#include <algorithm>
#include <limits>
#include <optional>

namespace wren {

namespace {

const QString kPdfThumbnailTag = QStringLiteral("PdfThumbnail");
// The largest error number converted to a PdfError::Kind; a higher one from the helper is reported
// as damaged.
constexpr int kMaxKind = int(PdfError::Kind::timedOut);

// Reads the number from a line such as "pages 12"; another word, a negative value or text that is
// no number gives nothing.
std::optional<qint64> numberAfter(const QByteArray &line, const QByteArray &word)
{
    if (!line.startsWith(word + ' ')) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 value = line.mid(word.size() + 1).toLongLong(&ok);
    return ok && value >= 0 ? std::optional(value) : std::nullopt;
}

} // namespace

PdfThumbnail PdfThumbnailProcess::parseOutput(const QByteArray &output, Ending ending)
{
    // A line counts only once its newline has arrived, so "pages 12" cut off from "pages 120" is
    // not taken for a count.
    const qsizetype firstEnd = output.indexOf('\n');
    const QByteArray first = firstEnd < 0 ? QByteArray() : output.left(firstEnd);
    if (const auto kind = numberAfter(first, "error")) {
        throw PdfError(*kind <= kMaxKind ? PdfError::Kind(*kind) : PdfError::Kind::damaged);
    }
    const auto pages = numberAfter(first, "pages");
    if (!pages || *pages > std::numeric_limits<int>::max()) {
        throw PdfError(ending == Ending::stopped ? PdfError::Kind::timedOut : PdfError::Kind::damaged);
    }
    PdfThumbnail thumbnail;
    thumbnail.pageCount = int(*pages);
    thumbnail.timedOut = ending == Ending::stopped;
    const qsizetype secondEnd = output.indexOf('\n', firstEnd + 1);
    // Without a second line there is no picture, but the page count is still worth returning.
    if (secondEnd < 0) {
        return thumbnail;
    }
    // After "png 500" exactly 500 bytes must follow the newline; 499 or 501 leave the picture
    // empty.
    const auto length = numberAfter(output.mid(firstEnd + 1, secondEnd - firstEnd - 1), "png");
    // Only a whole picture is used; a helper that died while writing leaves none.
    if (length && output.size() - secondEnd - 1 == *length) {
        thumbnail.png = output.mid(secondEnd + 1);
    }
    return thumbnail;
}

// The parameters are taken by value because the coroutine's frame must own them while it is
// suspended.
QCoro::Task<PdfThumbnail> PdfThumbnailProcess::run(QString helper, PdfThumbnailRequest request,
                                                   std::chrono::milliseconds limit)
{
    const QFileInfo file(request.filePath);
    if (!file.isFile() || !file.isReadable()) {
        throw PdfError(PdfError::Kind::fileMissing);
    }
    if (!QFileInfo(helper).isExecutable()) {
        morvik::UnifiedLog::warn(kPdfThumbnailTag, QStringLiteral("thumbnail helper not found: %1").arg(helper));
        throw PdfError(PdfError::Kind::renderFailed);
    }
    // The helper reads its arguments by position, so this order is fixed and the optional font
    // file has to come last.
    QStringList arguments{file.absoluteFilePath(), QString::number(request.width), QString::number(request.minHeight),
                          QString::number(request.maxHeight)};
    if (request.extraFontFile) {
        arguments.append(*request.extraFontFile);
    }
    QProcess process;
    process.setProgram(helper);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_LINUX
    // Should this process die first, the helper goes with it; should it hang,
    // the helper's own CPU limit still ends it.
    const rlim_t cpuSeconds = rlim_t(std::chrono::ceil<std::chrono::seconds>(limit).count() + 2);
    // This runs in the child between fork and exec, where only simple system calls are allowed;
    // the limit is therefore computed beforehand and captured by value.
    process.setChildProcessModifier([cpuSeconds] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The limit is rounded up to whole seconds plus two: 1500 ms gives 4 seconds of CPU time.
        const rlimit cpu{cpuSeconds, cpuSeconds};
        ::setrlimit(RLIMIT_CPU, &cpu);
    });
#endif
    QElapsedTimer clock;
    clock.start();
    if (!co_await qCoro(process).start(QIODevice::ReadOnly)) {
        morvik::UnifiedLog::warn(kPdfThumbnailTag, QStringLiteral("thumbnail helper did not start: %1").arg(process.errorString()));
        throw PdfError(PdfError::Kind::renderFailed);
    }
    // Starting the process uses up part of the limit: if 200 of 3000 ms are gone, 2800 remain for
    // the wait.
    const auto left = std::max(std::chrono::milliseconds(0), limit - std::chrono::milliseconds(clock.elapsed()));
    const bool finished = co_await qCoro(process).waitForFinished(left);
    if (!finished) {
        process.kill();
        // The wait after the kill lets the process end before its output is read and the QProcess
        // is destroyed.
        co_await qCoro(process).waitForFinished(std::chrono::milliseconds(5000));
        morvik::UnifiedLog::warn(kPdfThumbnailTag, QStringLiteral("gave up on the first page of %1 after %2 ms")
                                           .arg(request.filePath)
                                           .arg(clock.elapsed()));
    }
    const Ending ending = !finished                                    ? Ending::stopped
                          : process.exitStatus() == QProcess::NormalExit ? Ending::finished
                                                                         : Ending::crashed;
    co_return parseOutput(process.readAllStandardOutput(), ending);
}

} // namespace wren
