#include "books_storage.h"

#include "log/unified_log.h"

#include <stdexcept>

namespace wren {

using morvik::OrderedJson;

namespace {

const QString kLogTag = QStringLiteral("BooksStorage");
BooksStorage *g_instance = nullptr;

// The stored array, or nullopt when the stored value is not a JSON array in text form.
std::optional<OrderedJson> decodeStored(const morvik::Preferences &preferences, bool *unreadable)
{
    *unreadable = false;
    const std::optional<OrderedJson> stored = preferences.getJson(BooksStorage::kBooksKey);
    if (!stored || stored->is_null()) {
        return std::nullopt;
    }
    if (!stored->is_string()) {
        *unreadable = true;
        return std::nullopt;
    }
    const std::string &text = stored->get_ref<const std::string &>();
    if (text.empty()) {
        return std::nullopt;
    }
    std::optional<OrderedJson> document = morvik::parseJson(text);
    if (!document || !document->is_array()) {
        *unreadable = true;
        return std::nullopt;
    }
    return document;
}

} // namespace

BooksStorage::BooksStorage(morvik::Preferences &preferences, morvik::Clock &clock)
    : m_preferences(preferences)
    , m_clock(clock)
{
}

BooksStorage &BooksStorage::instance()
{
    if (!g_instance) {
        throw std::logic_error("BooksStorage::instance used before start-up installed it");
    }
    return *g_instance;
}

void BooksStorage::setInstance(BooksStorage *storage)
{
    g_instance = storage;
}

RawBookList BooksStorage::readRaw() const
{
    bool unreadable = false;
    const std::optional<OrderedJson> document = decodeStored(m_preferences, &unreadable);
    RawBookList list;
    if (unreadable && !m_reportedUnreadable) {
        m_reportedUnreadable = true;
        morvik::UnifiedLog::error(kLogTag, QStringLiteral("book list cannot be decoded; the library shows empty until it is replaced, "
                                                          "and the stored text is backed up before that"));
    }
    if (!document) {
        return list;
    }
    for (const OrderedJson &element : *document) {
        if (element.is_object()) {
            list.push_back(element);
        }
    }
    return list;
}

bool BooksStorage::storedValueIsUnreadable() const
{
    bool unreadable = false;
    decodeStored(m_preferences, &unreadable);
    return unreadable;
}

QCoro::Task<> BooksStorage::backUpUnreadableValue()
{
    const std::optional<OrderedJson> stored = m_preferences.getJson(kBooksKey);
    const QString backupKey = kBooksKey + QStringLiteral(".unreadable_") + QString::number(m_clock.nowMs());
    morvik::UnifiedLog::error(kLogTag, QStringLiteral("book list cannot be decoded; kept as %1 before it is replaced").arg(backupKey));
    if (!co_await m_preferences.setJson(backupKey, *stored)) {
        throw std::runtime_error("书架数据无法解析，且备份写入失败，已停止保存以免丢失数据");
    }
}

QCoro::Task<> BooksStorage::writeRaw(RawBookList list)
{
    if (storedValueIsUnreadable()) {
        co_await backUpUnreadableValue();
    }
    OrderedJson array = OrderedJson::array();
    for (OrderedJson &entry : list) {
        array.push_back(std::move(entry));
    }
    if (!co_await m_preferences.setString(kBooksKey, QString::fromUtf8(morvik::dumpJson(array)))) {
        throw std::runtime_error("书架数据写入磁盘失败");
    }
}

QCoro::Task<> BooksStorage::mutateRaw(std::function<RawBookList(RawBookList)> change)
{
    auto step = run([this, change = std::move(change)]() -> morvik::StepTask<> {
        RawBookList changed = change(readRaw());
        co_await writeRaw(std::move(changed));
    });
    co_await std::move(step);
}

} // namespace wren
