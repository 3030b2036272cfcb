/*
 * Turns the JSON texts posted by a reader page into reading state, cache writes and signals. Each
 * text is parsed in handleMessage and passed to dispatch, which picks a branch by its type; taps,
 * selections and locations have methods of their own. Members are read through a small typed
 * reader that throws on a wrong kind, and the throw ends in handleMessage as one log line. For
 * that reason the branches read what they need before they change stored state. Log, cache and
 * error messages are handled at any time, the others only while the screen is mounted.
 */
#include "reader_page_message_handler.h"

#include "log/unified_log.h"
#include "reader_page_calls.h"
#include "utils/text_cut.h"

#include <cmath>
#include <stdexcept>

namespace wren {

using morvik::OrderedJson;

namespace {

const QString kReaderTag = QStringLiteral("Reader");

// Abandons the message being read. It is caught in handleMessage, where its text becomes the
// reason in the log line.
class MessageFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads members by the kinds the protocol gives them: absent or null is
// "not given", anything else of the wrong kind fails the whole message.
class Members
{
public:
    explicit Members(const OrderedJson &object)
        : m_object(object)
    {
    }

    // The pointer leads into the parsed message, so it must not be kept after that message is
    // gone. Folding JSON null into "absent" here gives every typed reader below the same rule.
    const OrderedJson *find(const char *key) const
    {
        const auto it = m_object.find(key);
        return it == m_object.end() || it->is_null() ? nullptr : &*it;
    }

    std::optional<QString> text(const char *key) const
    {
        const OrderedJson *value = find(key);
        if (!value) {
            return std::nullopt;
        }
        if (!value->is_string()) {
            throw MessageFormatError(std::string("member ") + key + " is not a string");
        }
        return QString::fromStdString(value->get<std::string>());
    }

    // The finite check keeps NaN and infinity out of the arithmetic that follows, such as the
    // clamp in integer() and the selection rectangle.
    std::optional<double> number(const char *key) const
    {
        const OrderedJson *value = find(key);
        if (!value) {
            return std::nullopt;
        }
        if (!value->is_number()) {
            throw MessageFormatError(std::string("member ") + key + " is not a number");
        }
        const double number = value->get<double>();
        if (!std::isfinite(number)) {
            throw MessageFormatError(std::string("member ") + key + " is not finite");
        }
        return number;
    }

    // Integers are truncated toward zero; out-of-range values are clamped.
    int integer(const char *key) const
    {
        // Clamping comes before the cast because converting a double outside the range of int is
        // undefined. So -2.7 gives -2, and 3000000000 gives 2147483647. An absent member gives 0,
        // which callers read as "not given".
        const double value = number(key).value_or(0);
        return int(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
    }

    std::optional<bool> boolean(const char *key) const
    {
        const OrderedJson *value = find(key);
        if (!value) {
            return std::nullopt;
        }
        if (!value->is_boolean()) {
            throw MessageFormatError(std::string("member ") + key + " is not a bool");
        }
        return value->get<bool>();
    }

    // Returns null when the member is absent, so callers must test the pointer; a value of another
    // kind throws instead.
    const OrderedJson *object(const char *key) const
    {
        const OrderedJson *value = find(key);
        if (value && !value->is_object()) {
            throw MessageFormatError(std::string("member ") + key + " is not an object");
        }
        return value;
    }

    const OrderedJson *list(const char *key) const
    {
        const OrderedJson *value = find(key);
        if (value && !value->is_array()) {
            throw MessageFormatError(std::string("member ") + key + " is not a list");
        }
        return value;
    }

private:
    // Only a reference: the JSON object has to outlive this reader.
    const OrderedJson &m_object;
};

// Bounds text that comes from the page before it goes into a log line or an error signal.
QString capped(const QString &text)
{
    return morvik::cutAtCodePoint(text, ReaderPageMessageHandler::kMaxLogChars);
}

// Writes the value as JSON whatever its kind, so an odd line or column in an error report is
// logged rather than failing the report. An absent value shows as "null".
QString jsonForLog(const OrderedJson *value)
{
    return value ? QString::fromStdString(morvik::dumpJsonString(*value)) : QStringLiteral("null");
}

} // namespace

ReaderPageMessageHandler::ReaderPageMessageHandler(QString bookId, ReaderBookCache cache, morvik::Clock &clock,
                                                   QObject *parent)
    : QObject(parent)
    , m_bookId(std::move(bookId))
    , m_cache(std::move(cache))
    , m_progressTimer(clock.createTimer())
{
    // The timeout is passed straight on as a signal: the handler never saves progress itself, it
    // only says when to.
    connect(m_progressTimer.get(), &morvik::Timer::timeout, this, &ReaderPageMessageHandler::saveProgressRequested);
}

ReaderPageMessageHandler::~ReaderPageMessageHandler() = default;

void ReaderPageMessageHandler::setLastStyle(HighlightType type, HighlightColor color)
{
    m_lastType = type;
    m_lastColor = color;
}

// The count restarts on both switching on and switching off, so a newly set anchor gets its full
// allowance of locations in onLocation.
void ReaderPageMessageHandler::setJumpAnchorActive(bool active)
{
    m_jumpAnchorActive = active;
    m_jumpAnchorLocations = 0;
}

void ReaderPageMessageHandler::clearSelection()
{
    // Forgetting the session lets the next selection through whatever its revision, because
    // onSelection compares revisions only when a session is stored. The signal goes out only if
    // there was a selection to drop.
    m_selectionSessionId.reset();
    if (m_selection) {
        m_selection.reset();
        Q_EMIT selectionChanged();
    }
}

void ReaderPageMessageHandler::noteActivity()
{
    // The sink is optional and not owned: this class never deletes it, so whoever set it must keep
    // it alive or set null before it goes.
    if (m_sink) {
        m_sink->noteActivity();
    }
}

void ReaderPageMessageHandler::handleMessage(const QString &text)
{
    // One catch covers bad JSON, a wrong member kind and errors thrown while a branch runs. The
    // message is dropped with a warning and the next one is handled as usual.
    try {
        const auto decoded = morvik::parseJson(text.toUtf8());
        if (!decoded) {
            throw MessageFormatError("not JSON");
        }
        if (!decoded->is_object()) {
            throw MessageFormatError("not an object");
        }
        // A message without a type gets an empty one, which matches no branch; it leaves only the
        // raw message line in the log.
        const QString type = Members(*decoded).text("type").value_or(QString());
        dispatch(*decoded, type, text.size());
    } catch (const std::exception &error) {
        morvik::UnifiedLog::warn(kReaderTag, QStringLiteral("parse bridge message failed: ") + QString::fromUtf8(error.what()));
    }
}

void ReaderPageMessageHandler::dispatch(const OrderedJson &message, const QString &type, qsizetype rawLength)
{
    const Members members(message);
    // Log and anchorCheck messages return before the raw message line below, so they do not add
    // one.
    if (type == QLatin1String("log")) {
        const QString tag = capped(members.text("tag").value_or(QStringLiteral("ReaderJS")));
        morvik::UnifiedLog::info(tag, capped(members.text("message").value_or(QString())));
        return;
    }
    if (type == QLatin1String("anchorCheck")) {
        QList<AnchorCheckResult> results;
        if (const OrderedJson *list = members.list("results")) {
            for (const OrderedJson &item : *list) {
                // Items that are not objects are skipped one by one, but a member of the wrong
                // kind inside an item throws and drops the whole batch.
                if (!item.is_object()) {
                    continue;
                }
                const Members result(item);
                // A result without "ok" counts as passed, and one without an id is left out since
                // it could not be matched to an anchor.
                AnchorCheckResult check{result.text("id").value_or(QString()), result.boolean("ok").value_or(true),
                                        result.text("reason").value_or(QStringLiteral("unknown"))};
                if (!check.id.isEmpty()) {
                    results.append(check);
                }
            }
        }
        if (!results.isEmpty()) {
            Q_EMIT anchorChecksReady(results);
        }
        return;
    }

    morvik::UnifiedLog::info(QStringLiteral("ReaderMsg"),
                             QStringLiteral("Raw web message: type=%1, len=%2").arg(capped(type)).arg(rawLength));

    if (type == QLatin1String("locationsSaved")) {
        const QString locations = members.text("locations").value_or(QString());
        // Empty locations are ignored, so they never overwrite what the cache holds. A failed
        // write is only logged; reading goes on without it.
        if (!locations.isEmpty() && !m_cache.writeLocations(locations.toUtf8())) {
            morvik::UnifiedLog::warn(kReaderTag, QStringLiteral("cache locations failed for ") + m_bookId
                                                     + QStringLiteral(": not written"));
        }
        return;
    }
    if (type == QLatin1String("jsError")) {
        const auto messageText = members.text("message");
        const auto reason = members.text("reason");
        // The message text wins over the reason, and the word "null" stands in when the page gave
        // neither.
        const QString what = messageText ? *messageText : reason.value_or(QStringLiteral("null"));
        // All four texts go into a single arg() call, which fills the markers in one pass. A "%1"
        // inside the page's own error text is therefore left as it is.
        morvik::UnifiedLog::error(QStringLiteral("ReaderJS"),
                                  QStringLiteral("book=%1 %2 (line %3:%4)")
                                      .arg(m_bookId, capped(what), jsonForLog(members.find("line")),
                                           jsonForLog(members.find("col"))));
        Q_EMIT pageErrorReported(capped(what), members.boolean("fatal").value_or(false));
        return;
    }
    if (type == QLatin1String("pageTable")) {
        // The whole message is stored, its type member included, not just one field of it.
        if (!m_cache.writePageTable(morvik::dumpJson(message))) {
            morvik::UnifiedLog::warn(kReaderTag, QStringLiteral("cache page table failed for ") + m_bookId
                                                     + QStringLiteral(": not written"));
        }
        return;
    }

    // From here on messages act on the screen, so they are dropped while it is not mounted. The
    // cache writes and error reports above still go through.
    if (!m_mounted) {
        return;
    }
    if (type == QLatin1String("tap")) {
        onTap(message);
    } else if (type == QLatin1String("selection")) {
        onSelection(message);
    } else if (type == QLatin1String("selectionCancel")) {
        if (m_selection) {
            clearSelection();
        }
    } else if (type == QLatin1String("highlightClicked")) {
        noteActivity();
        morvik::UnifiedLog::info(kReaderTag, QStringLiteral("highlightClicked message matched! data=")
                                                 + capped(QString::fromStdString(morvik::dumpJsonString(message))));
        // The complete message is handed on as JSON, so the receiver reads the members it needs.
        Q_EMIT highlightClicked(morvik::dumpJson(message));
    } else if (type == QLatin1String("chapterNoteTap")) {
        noteActivity();
        Q_EMIT chapterNoteTapped(morvik::dumpJson(message));
    } else if (type == QLatin1String("externalLink")) {
        const QString url = members.text("url").value_or(QString());
        if (!url.isEmpty()) {
            noteActivity();
            Q_EMIT externalLinkRequested(url);
        }
    } else if (type == QLatin1String("imageTap")) {
        const QString dataUrl = members.text("dataUrl").value_or(QString());
        // The limit counts characters of the data URL, not bytes of the decoded image: 20 * 1024 *
        // 1024 is 20971520, and exactly that many still pass. An image over it is logged and does
        // not count as reader activity.
        if (dataUrl.size() > kMaxDataUrlChars) {
            morvik::UnifiedLog::warn(kReaderTag, QStringLiteral("tapped image too large: %1 chars").arg(dataUrl.size()));
        } else if (!dataUrl.isEmpty()) {
            noteActivity();
            Q_EMIT imageRequested(dataUrl);
        }
    } else if (type == QLatin1String("linkPreview")) {
        const QString target = members.text("target").value_or(QString());
        if (!target.isEmpty()) {
            noteActivity();
            m_linkPreview = LinkPreviewData{target, members.text("title").value_or(QString()),
                                            members.text("html").value_or(QString()),
                                            members.boolean("truncated").value_or(false)};
            Q_EMIT linkPreviewChanged();
        }
    } else if (type == QLatin1String("key")) {
        // A page key the web view kept for itself: the page hands it on.
        const QString turn = members.text("turn").value_or(QString());
        // Any other value, or none, is ignored and does not count as activity.
        if (turn == QLatin1String("prev") || turn == QLatin1String("next")) {
            noteActivity();
            Q_EMIT scriptRequested(turn == QLatin1String("prev") ? ReaderPageCalls::prevPage() : ReaderPageCalls::nextPage());
        }
    } else if (type == QLatin1String("pageChange")) {
        // Updates the page numbers only. Position, progress sink and save timer are left to
        // "location" messages.
        applyCounters(message);
        Q_EMIT stateChanged();
    } else if (type == QLatin1String("location")) {
        onLocation(message);
    } else if (type == QLatin1String("toc")) {
        QList<TocItem> toc;
        if (const OrderedJson *list = members.list("toc")) {
            for (const OrderedJson &item : *list) {
                if (item.is_object()) {
                    toc.append(TocItem::fromJson(item));
                }
            }
        }
        // Replaces the whole list, so a message with no "toc" member empties the contents.
        m_toc = toc;
        Q_EMIT tocChanged();
    } else if (type == QLatin1String("searchResults")) {
        QList<SearchMatchResult> results;
        if (const OrderedJson *list = members.list("results")) {
            for (const OrderedJson &item : *list) {
                if (item.is_object()) {
                    results.append(SearchMatchResult::fromJson(item));
                }
            }
        }
        // Read in full before either signal, so a bad member here sends neither. A missing "done"
        // counts as finished, which keeps a search from appearing to run on.
        SearchProgress progress{members.text("query").value_or(QString()), members.boolean("done").value_or(true),
                                members.integer("searchedChapters"), members.integer("totalChapters"), {}, {}};
        if (const OrderedJson *cut = members.object("cut")) {
            const Members where(*cut);
            progress.cutAtHref = where.text("href").value_or(QString());
            progress.cutAtTitle = where.text("chapterTitle").value_or(QString());
        }
        // Results go out before progress, so a slot that reacts to the end of the search already
        // has its final hits.
        Q_EMIT searchResultsReady(results);
        Q_EMIT searchProgressed(progress);
    }
}

void ReaderPageMessageHandler::onTap(const OrderedJson &message)
{
    noteActivity();
    const QString action = Members(message).text("action").value_or(QStringLiteral("menu"));
    morvik::UnifiedLog::info(kReaderTag, QStringLiteral("Web message tap: action=%1, hasSelection=%2, controlsVisible=%3")
                                             .arg(capped(action), m_selection ? QStringLiteral("true") : QStringLiteral("false"),
                                                  m_controlsVisible ? QStringLiteral("true") : QStringLiteral("false")));
    // The order sets the priority: an open selection is dismissed first, then visible controls are
    // toggled, and only then does the tapped zone count. A "next" tap while the controls show
    // therefore turns no page. The selection itself stays stored until clearSelection() is called.
    if (m_selection) {
        Q_EMIT dismissSelectionRequested();
    } else if (m_controlsVisible) {
        Q_EMIT toggleControlsRequested();
    } else if (action == QLatin1String("prev")) {
        Q_EMIT scriptRequested(ReaderPageCalls::prevPage());
    } else if (action == QLatin1String("next")) {
        Q_EMIT scriptRequested(ReaderPageCalls::nextPage());
    } else {
        Q_EMIT toggleControlsRequested();
    }
}

void ReaderPageMessageHandler::onSelection(const OrderedJson &message)
{
    noteActivity();
    const Members members(message);
    const auto sessionId = members.text("sessionId");
    const double revision = members.number("revision").value_or(1);
    // Drops a late report from an earlier session. With session "a" at revision 5 stored, "b" at
    // revision 3 is ignored while "b" at 6 is taken. Within the same session, or when either id is
    // missing, the revision is not compared.
    if (m_selectionSessionId && sessionId && *m_selectionSessionId != *sessionId && revision < m_selectionRevision) {
        return;
    }
    const QString text = morvik::trimUnicode(members.text("text").value_or(QString()));
    const QString cfiRange = members.text("cfiRange").value_or(QString());
    const OrderedJson *rectJson = members.object("rect");
    // An incomplete report leaves the previous selection as it was; it does not clear it.
    if (text.isEmpty() || cfiRange.isEmpty() || !rectJson) {
        return;
    }
    const Members rect(*rectJson);
    const double left = rect.number("left").value_or(0);
    const double top = rect.number("top").value_or(0);
    const double width = rect.number("width").value_or(0);
    const double height = rect.number("height").value_or(0);

    SelectionData selection;
    selection.text = text;
    selection.cfiRange = cfiRange;
    selection.prefix = members.text("prefix");
    selection.suffix = members.text("suffix");
    selection.rect = QRectF(left, top, width, height);
    if (const OrderedJson *start = members.object("startPoint")) {
        const Members point(*start);
        // Missing coordinates fall back to the bottom left corner of the rectangle. With left 10,
        // top 20, width 100 and height 16 that is (10, 36), and the end point below falls back to
        // (110, 36).
        selection.startPoint = QPointF(point.number("x").value_or(left), point.number("y").value_or(top + height));
        selection.startLineHeight = point.number("lineHeight").value_or(SelectionData::kDefaultLineHeight);
        selection.startVisible = point.boolean("visible").value_or(true);
    }
    if (const OrderedJson *end = members.object("endPoint")) {
        const Members point(*end);
        selection.endPoint = QPointF(point.number("x").value_or(left + width), point.number("y").value_or(top + height));
        selection.endLineHeight = point.number("lineHeight").value_or(SelectionData::kDefaultLineHeight);
        selection.endVisible = point.boolean("visible").value_or(true);
    }
    // Each new selection starts with the style last handed in through setLastStyle().
    selection.highlightType = m_lastType;
    selection.highlightColor = m_lastColor;
    selection.menuMode = SelectionMenuMode::quickActions;

    // Stored only now, after every member has been read, and before the signal, so slots calling
    // selection() see the new one.
    m_selectionSessionId = sessionId;
    m_selectionRevision = revision;
    m_selection = selection;
    Q_EMIT selectionChanged();
}

void ReaderPageMessageHandler::applyCounters(const OrderedJson &message)
{
    const Members members(message);
    // All four are read before any is stored, so a wrong kind leaves the counters untouched.
    const int chapterPage = members.integer("chapterCurrentPage");
    const int chapterTotal = members.integer("chapterTotalPages");
    const int globalPage = members.integer("globalPage");
    const int globalTotal = members.integer("globalTotal");
    // Zero means the member was absent or unusable, and the known chapter numbers stay.
    if (chapterPage > 0) {
        m_chapterCurrentPage = chapterPage;
    }
    if (chapterTotal > 0) {
        m_chapterTotalPages = chapterTotal;
    }
    // Unlike the chapter numbers, a missing global total clears both global ones. With a total but
    // no page, say 0 of 320, the total becomes 320 and the earlier page stays.
    if (globalTotal < 1) {
        m_globalPage = 0;
        m_globalTotal = 0;
    } else {
        m_globalTotal = globalTotal;
        if (globalPage > 0) {
            m_globalPage = globalPage;
        }
    }
}

void ReaderPageMessageHandler::onLocation(const OrderedJson &message)
{
    const Members members(message);
    const QString cfi = members.text("cfi").value_or(QString());
    // A location without a percentage keeps the known progress: saving 0
    // would send the reader back to the start of the book next time.
    const std::optional<double> reported = members.number("percentage");
    const QString chapterTitle = members.text("chapterTitle").value_or(QString());
    const int currentPage = members.integer("currentPage");
    // Called after the reads above and before the first assignment below: if it throws, neither
    // position nor title has changed.
    applyCounters(message);
    if (!cfi.isEmpty()) {
        m_currentCfi = cfi;
    }
    if (reported) {
        m_percentage = *reported;
    }
    if (!chapterTitle.isEmpty()) {
        m_chapterTitle = chapterTitle;
    }
    Q_EMIT stateChanged();
    Q_EMIT locationReported();

    if (m_sink) {
        // The first location seen with a sink only sets the starting point, so opening a book does
        // not count as a page turn.
        if (!m_positionKnown) {
            m_sink->updatePosition(cfi, m_percentage);
            m_positionKnown = true;
            m_scrollPage = currentPage;
        } else if (m_turnMode == QLatin1String("scroll")) {
            if (currentPage < 1) {
                m_sink->notePageTurned(cfi, m_percentage, 0);
            } else {
                // Only forward movement counts in scroll mode. Going from page 5 to 8 reports 3
                // pages, and going back from 8 to 6 reports 0. The page is stored both ways, so
                // scrolling down again from 6 counts those pages anew.
                const int pages = m_scrollPage > 0 && m_scrollPage < currentPage ? currentPage - m_scrollPage : 0;
                m_sink->notePageTurned(cfi, m_percentage, pages);
                m_scrollPage = currentPage;
            }
        } else {
            m_sink->notePageTurned(cfi, m_percentage, 1);
        }
    }

    if (m_positionKnown && m_jumpAnchorActive) {
        ++m_jumpAnchorLocations;
        // The anchor outlasts two locations and is dropped on the third. The count moves only once
        // a sink has received a position, and the location that sets the starting point is counted
        // too.
        if (m_jumpAnchorLocations > 2) {
            m_jumpAnchorActive = false;
            m_jumpAnchorLocations = 0;
            Q_EMIT jumpAnchorDropped();
        }
    }

    // Started for every location, with or without a sink.
    m_progressTimer->start(std::chrono::milliseconds(kProgressSaveDelayMs));
}

} // namespace wren
