/*
 * Works out what the menu of a book shows and brings the user's choice back. Plain functions
 * derive the rows, the subtitle and the notes label from the book and its file state;
 * showBookActionSheet() packs them as properties for the QML view and waits for the host. An
 * action travels to QML as an integer and is checked against the enum's range on its return, so
 * the order of the enum matters.
 */
#include "book_action_sheet.h"

#include "features/library/models/book.h"
#include "ui/book_variant.h"
#include "ui/host/ui_host.h"
#include "utils/text_cut.h"

#include <cmath>

namespace wren {

QList<BookActionRow> bookActionRows(std::optional<BookFileAvailability> availability, bool hasCloudBackup)
{
    QList<BookActionRow> rows{{BookAction::detail, QStringLiteral("书籍详情"), {}},
                              {BookAction::edit, QStringLiteral("编辑信息"), {}},
                              {BookAction::notes, QStringLiteral("本书笔记"), {}}};
    // An empty optional equals neither state, so an unknown availability adds neither this row nor
    // the next.
    if (availability == BookFileAvailability::cloudOnly) {
        rows.append({BookAction::download, QStringLiteral("下载到本地"), QStringLiteral("从云端下载书籍文件到本机")});
    }
    // Needs the cloud copy as well, because the row promises that the book can be downloaded
    // again.
    if (availability == BookFileAvailability::localReady && hasCloudBackup) {
        rows.append({BookAction::evictCache, QStringLiteral("释放本机缓存"),
                     QStringLiteral("保留云端副本与笔记，下次打开按需重下")});
    }
    rows.append({BookAction::deleteBook, QStringLiteral("删除书籍"), {}, true});
    return rows;
}

QString bookActionSubtitle(const Book &book)
{
    QStringList parts;
    const QString author = morvik::trimUnicode(book.author);
    if (!author.isEmpty()) {
        parts.append(author);
    }
    parts.append(bookFormatName(book.format).toUpper());
    // Any progress above zero gives a number, even when it rounds down: 0.424 shows 42%, and 0.004
    // shows 0%, not “未开始”.
    if (book.lastPercentage > 0) {
        parts.append(QString::number(static_cast<qint64>(std::round(book.lastPercentage * 100))) + QLatin1Char('%'));
    } else {
        parts.append(QStringLiteral("未开始"));
    }
    return parts.join(QStringLiteral(" · "));
}

BookNoteCounts bookNoteCounts(const Book &book)
{
    BookNoteCounts counts;
    for (const Highlight &highlight : book.highlights) {
        if (highlight.origin == HighlightOrigin::manual) {
            ++counts.marks;
        }
        // Notes count whatever the highlight's origin. One manual highlight without notes and one
        // of another origin with two notes give 1 mark and 2 thoughts, so the label reads “1 划 · 2
        // 想”.
        counts.thoughts += highlight.notes.size();
    }
    return counts;
}

QString bookNotesLabel(const Book &book)
{
    // The names bind by position, so they must follow the order of the fields in BookNoteCounts.
    const auto [marks, thoughts] = bookNoteCounts(book);
    if (marks > 0 && thoughts > 0) {
        return QString::number(marks) + QStringLiteral(" 划 · ") + QString::number(thoughts) + QStringLiteral(" 想");
    }
    if (thoughts > 0) {
        return QString::number(thoughts) + QStringLiteral(" 想");
    }
    if (marks > 0) {
        return QString::number(marks) + QStringLiteral(" 划");
    }
    return {};
}

QCoro::Task<std::optional<BookAction>> showBookActionSheet(morvik::UiHost &host, Book book,
                                                           std::optional<BookFileAvailability> availability,
                                                           bool hasCloudBackup)
{
    QVariantList rows;
    for (const BookActionRow &row : bookActionRows(availability, hasCloudBackup)) {
        rows.append(QVariantMap{{QStringLiteral("action"), int(row.action)},
                                {QStringLiteral("title"), row.title},
                                {QStringLiteral("subtitle"), row.subtitle},
                                {QStringLiteral("danger"), row.danger}});
    }
    morvik::UiView view;
    view.source = QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Ui/features/library/widgets/BookActionSheet.qml"));
    view.properties = {{QStringLiteral("book"), bookToVariant(book)},
                       {QStringLiteral("bookSubtitle"), bookActionSubtitle(book)},
                       {QStringLiteral("notesLabel"), bookNotesLabel(book)},
                       {QStringLiteral("rows"), rows}};
    const std::optional<QVariant> chosen = co_await host.present(std::move(view));
    bool ok = false;
    // `ok` stays false when the sheet closes without a choice, and turns false when the answer is
    // not a number.
    const int action = chosen ? chosen->toInt(&ok) : -1;
    // The bounds are the first and last enumerators: 3 gives `download`, while 6 gives no action.
    // A new action has to stand between them or it is refused here.
    if (!ok || action < int(BookAction::detail) || action > int(BookAction::deleteBook)) {
        co_return std::nullopt;
    }
    co_return static_cast<BookAction>(action);
}

} // namespace wren
