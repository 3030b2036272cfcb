/*
 * Builds a text of JSON lines for a feedback report: one line on the device, then a choice of
 * recent log entries in order of time. The daily files are read newest first, a quota picks
 * entries by type, long strings are cut, and the oldest lines go until the size limit is met. File
 * work runs on a pool thread. No logs and any failure both end as an empty string.
 */
#include "feedback_log_collector.h"

#include "log/unified_log.h"
#include "platform/platform_identity.h"
#include "utils/ordered_json.h"
#include "utils/text_cut.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <deque>
#include <stdexcept>
#include <vector>

namespace morvik {

namespace {

constexpr int kFilesRead = 2;
constexpr size_t kMaxCollected = 160;
constexpr size_t kMaxPicked = 40;
// Errors and warnings above their quotas can still fill places that other entries leave free.
constexpr int kErrorQuota = 15;
constexpr int kWarningQuota = 10;
constexpr qsizetype kLongestString = 300;
constexpr qsizetype kMaxBytes = 32 * 1024;

struct IndexedLog
{
    qsizetype position;
    OrderedJson entry;
};

// Reads the latest two daily files from their last line upwards and stops at 160 entries. Blank
// lines, broken JSON and empty objects are skipped, but a file that cannot be opened or holds bad
// UTF-8 throws and thereby ends the whole excerpt.
std::vector<OrderedJson> readNewestFirst(const QString &dir)
{
    const QRegularExpression dailyName(QStringLiteral("^local-\\d{8}\\.jsonl$"));
    QStringList names = QDir(dir).entryList(QDir::Files).filter(dailyName);
    // The date in the name is always eight digits, so descending text order is also newest first.
    std::sort(names.begin(), names.end(), std::greater<>());

    std::vector<OrderedJson> entries;
    for (qsizetype i = 0; i < std::min<qsizetype>(kFilesRead, names.size()); ++i) {
        QFile file(QDir(dir).filePath(names.at(i)));
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("unreadable log file");
        }
        const QByteArray data = file.readAll();
        // The decoder sees bad bytes only while it converts, so the text is decoded once just to check it.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString decoded = utf8(data);
        if (utf8.hasError()) {
            throw std::runtime_error("log file is not UTF-8");
        }
        const QList<QByteArray> lines = data.split('\n');
        for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
            const QByteArray trimmed = line->trimmed();
            if (trimmed.isEmpty()) {
                continue;
            }
            std::optional<OrderedJson> entry = parseJson(trimmed);
            if (!entry || !entry->is_object() || entry->empty()) {
                continue;
            }
            entries.push_back(std::move(*entry));
            if (entries.size() == kMaxCollected) {
                return entries;
            }
        }
    }
    return entries;
}

// Takes up to 15 errors, then up to 10 warnings, then other entries until 40 are picked; places
// still free go to the remaining warnings and then errors. With 30 errors, 20 warnings and nothing
// else that is 15 + 10 + 10 + 5. The result is in order of picking, not of time.
std::vector<IndexedLog> pick(const std::vector<OrderedJson> &newestFirst)
{
    std::vector<IndexedLog> errors;
    std::vector<IndexedLog> warnings;
    std::vector<IndexedLog> others;
    qsizetype position = 0;
    // Walked backwards, so position 0 is the oldest entry and the back of each group is its
    // newest, which is what takeNewest removes.
    for (auto entry = newestFirst.crbegin(); entry != newestFirst.crend(); ++entry) {
        const QString type = jsonText(*entry, "type");
        auto &group = (type == QLatin1String("error") || type == QLatin1String("crash")) ? errors
                      : type == QLatin1String("warn")                                     ? warnings
                                                                                          : others;
        group.push_back({position++, *entry});
    }

    std::vector<IndexedLog> picked;
    int errorsPicked = 0;
    int warningsPicked = 0;
    const auto takeNewest = [&picked](std::vector<IndexedLog> &group) {
        picked.push_back(std::move(group.back()));
        group.pop_back();
    };
    while (picked.size() < kMaxPicked && !(errors.empty() && warnings.empty() && others.empty())) {
        if (!errors.empty() && errorsPicked < kErrorQuota) {
            takeNewest(errors);
            ++errorsPicked;
        } else if (!warnings.empty() && warningsPicked < kWarningQuota) {
            takeNewest(warnings);
            ++warningsPicked;
        } else if (!others.empty()) {
            takeNewest(others);
        } else if (!warnings.empty()) {
            takeNewest(warnings);
        } else {
            takeNewest(errors);
        }
    }
    return picked;
}

// Only strings directly in the entry are cut; those inside nested objects or arrays stay as they
// are. The ellipsis comes on top of the 300.
void cutLongStrings(OrderedJson &entry)
{
    for (auto &value : entry) {
        if (!value.is_string()) {
            continue;
        }
        const QString text = toQString(value.get<std::string>());
        if (text.size() > kLongestString) {
            value = toStd(cutAtCodePoint(text, kLongestString) + QChar(0x2026));
        }
    }
}

// A missing or non-numeric "ts" counts as 0. Such an entry sorts to the front, where buildExcerpt
// drops lines first.
qint64 timeOf(const OrderedJson &entry)
{
    const auto ts = entry.find("ts");
    if (ts == entry.end()) {
        return 0;
    }
    if (ts->is_number_integer()) {
        return ts->get<qint64>();
    }
    if (ts->is_number_float()) {
        // Clamped first: converting an out-of-range double to an integer is undefined.
        return static_cast<qint64>(std::trunc(std::clamp(ts->get<double>(), -9.0e18, 9.0e18)));
    }
    return 0;
}

QString buildExcerpt(const QString &dir, const QByteArray &deviceLine)
{
    const std::vector<OrderedJson> newestFirst = readNewestFirst(dir);
    if (newestFirst.empty()) {
        return {};
    }
    std::vector<IndexedLog> picked = pick(newestFirst);
    for (IndexedLog &log : picked) {
        cutLongStrings(log.entry);
    }
    // Entries with equal times keep their order in the log through `position`.
    std::sort(picked.begin(), picked.end(), [](const IndexedLog &a, const IndexedLog &b) {
        const qint64 aTime = timeOf(a.entry);
        const qint64 bTime = timeOf(b.entry);
        return aTime != bTime ? aTime < bTime : a.position < b.position;
    });

    std::deque<QByteArray> lines{deviceLine};
    // The extra byte for each line is the newline added at the end, so `size` matches the final
    // text.
    qsizetype size = deviceLine.size() + 1;
    for (const IndexedLog &log : picked) {
        lines.push_back(dumpJson(log.entry));
        size += lines.back().size() + 1;
    }
    // Index 0 is the device line and always stays; index 1 is the oldest entry left. If no entry
    // fits, the device line goes out alone.
    while (lines.size() > 1 && size > kMaxBytes) {
        size -= lines.at(1).size() + 1;
        lines.erase(lines.begin() + 1);
    }

    QByteArray text;
    for (const QByteArray &line : lines) {
        text += line + '\n';
    }
    return QString::fromUtf8(text);
}

} // namespace

QCoro::Task<QString> FeedbackLogCollector::collect(QString appVersion)
{
    try {
        const std::optional<QString> dir = UnifiedLog::logDirPath();
        if (!dir || dir->isEmpty() || !QDir(*dir).exists()) {
            co_return QString();
        }
        QString message = QStringLiteral("platform=") + platformName();
        if (!appVersion.isEmpty()) {
            message += QStringLiteral(" app=") + appVersion;
        }
        message += QStringLiteral(" os=") + osVersionText();
        OrderedJson device = OrderedJson::object();
        device["ts"] = QDateTime::currentMSecsSinceEpoch();
        device["type"] = "info";
        device["tag"] = "device";
        device["message"] = toStd(message);

        // Named, not a temporary inside the co_await: GCC 12 destroys the captures
        // of such a temporary lambda twice.
        QFuture<QString> excerpt = QtConcurrent::run(
            [folder = *dir, deviceLine = dumpJson(device)] { return buildExcerpt(folder, deviceLine); });
        // An exception thrown on the pool thread comes out here, so the catch below covers the
        // file work too.
        co_return co_await excerpt;
    } catch (...) {
        co_return QString();
    }
}

} // namespace morvik
