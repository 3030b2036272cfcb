/*
 * Keeps the shelf's rows in step with a list of books through small edits that views can follow.
 * Each row pairs a trimmed book, kept for comparing, with a ready-made map that data() and get()
 * hand out. setBooks() settles which rows exist and in what order, while setAvailability() only
 * touches the file state inside the maps. The states live in a hash of their own, keyed by book
 * id, so a state that arrives before its book is picked up when the row is built.
 */
#include "shelf_model.h"

#include "library_texts.h"

#include <QSet>

namespace wren {

namespace {

// A row keeps what a tile draws, not the book's highlights and bookmarks.
Book tileBook(const Book &book)
{
    Book kept = book;
    kept.highlights.clear();
    kept.bookmarks.clear();
    return kept;
}

// What a tile compares: a book whose highlights or bookmarks alone changed
// draws the same tile.
bool sameTile(const Book &a, const Book &b)
{
    return a.id == b.id && a.title == b.title && a.author == b.author && a.filePath == b.filePath
           && a.format == b.format && a.coverPath == b.coverPath && a.lastPercentage == b.lastPercentage;
}

} // namespace

int ShelfModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ShelfModel::data(const QModelIndex &index, int role) const
{
    // Turns away an index that is out of range or belongs to another model before it reaches
    // `at()`.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case BookRole:
        return row.tile;
    case BookIdRole:
    case Qt::DisplayRole:
        return row.book.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> ShelfModel::roleNames() const
{
    return {{BookRole, "book"}, {BookIdRole, "bookId"}};
}

QVariantMap ShelfModel::tileOf(const Book &book, int availability)
{
    QVariantMap tile{
        {QStringLiteral("id"), book.id},
        {QStringLiteral("title"), book.title},
        {QStringLiteral("author"), book.author},
        {QStringLiteral("filePath"), book.filePath},
        {QStringLiteral("format"), bookFormatName(book.format)},
        {QStringLiteral("lastPercentage"), book.lastPercentage},
        {QStringLiteral("gridProgress"), LibraryTexts::gridProgress(book.lastPercentage)},
        {QStringLiteral("listProgress"), LibraryTexts::listProgress(book.lastPercentage)},
        {QStringLiteral("availability"), availability},
    };
    // Without a cover path the key is left out of the map, not set to an empty string.
    if (book.coverPath) {
        tile.insert(QStringLiteral("coverPath"), *book.coverPath);
    }
    return tile;
}

int ShelfModel::availabilityCode(const QString &bookId) const
{
    const auto state = m_availability.constFind(bookId);
    return state == m_availability.constEnd() ? -1 : int(*state);
}

int ShelfModel::findFrom(int start, const QString &bookId) const
{
    for (int row = start; row < m_rows.size(); ++row) {
        if (m_rows.at(row).book.id == bookId) {
            return row;
        }
    }
    return -1;
}

// Example: rows A, B, C and books C, A, D. B is removed, leaving A, C. At target 0, C is found in
// row 1 and moved up; A then already stands at 1; D is not found and is inserted at 2.
void ShelfModel::setBooks(const QList<Book> &books)
{
    const int countBefore = int(m_rows.size());
    QSet<QString> kept;
    kept.reserve(books.size());
    for (const Book &book : books) {
        kept.insert(book.id);
    }
    // Goes backwards, so a removal shifts only rows that were already checked.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (!kept.contains(m_rows.at(row).book.id)) {
            beginRemoveRows({}, row, row);
            m_rows.removeAt(row);
            endRemoveRows();
        }
    }
    // Every row before `target` already holds books[..target); what is left
    // of the old rows follows them.
    for (int target = 0; target < books.size(); ++target) {
        const Book &book = books.at(target);
        const int found = findFrom(target, book.id);
        if (found < 0) {
            beginInsertRows({}, target, target);
            m_rows.insert(target, Row{tileBook(book), tileOf(book, availabilityCode(book.id))});
            endInsertRows();
            continue;
        }
        // The search began at `target`, so `found` lies below it and the row moves up. For that
        // direction beginMoveRows() takes the final row as its destination; a move down would need
        // the row after it.
        if (found != target) {
            beginMoveRows({}, found, found, {}, target);
            m_rows.move(found, target);
            endMoveRows();
        }
        Row &row = m_rows[target];
        const bool redraw = !sameTile(row.book, book);
        if (redraw) {
            row.book = tileBook(book);
            row.tile = tileOf(book, availabilityCode(book.id));
            const QModelIndex changed = index(target);
            // The row was found by its id, so the id is unchanged and BookRole alone is announced.
            Q_EMIT dataChanged(changed, changed, {BookRole});
        }
    }
    // Compared once at the end: a reload that swaps one book for another leaves the count equal
    // and sends no signal.
    if (m_rows.size() != countBefore) {
        Q_EMIT countChanged();
    }
}

void ShelfModel::setAvailability(const QHash<QString, BookFileAvailability> &availability)
{
    // Replaces every known state: a book missing from the new hash goes back to -1.
    m_availability = availability;
    for (int row = 0; row < m_rows.size(); ++row) {
        Row &entry = m_rows[row];
        const int state = availabilityCode(entry.book.id);
        // The map holds the code last shown, so a row whose state stayed the same sends no signal.
        if (entry.tile.value(QStringLiteral("availability")).toInt() != state) {
            entry.tile.insert(QStringLiteral("availability"), state);
            const QModelIndex changed = index(row);
            Q_EMIT dataChanged(changed, changed, {BookRole});
        }
    }
}

void ShelfModel::setAvailability(const QString &bookId, BookFileAvailability availability)
{
    // Goes through the full overload with a changed copy, so the comparing and signalling stay in
    // one place.
    QHash<QString, BookFileAvailability> states = m_availability;
    states.insert(bookId, availability);
    setAvailability(states);
}

std::optional<BookFileAvailability> ShelfModel::availabilityOf(const QString &bookId) const
{
    const auto state = m_availability.constFind(bookId);
    return state == m_availability.constEnd() ? std::nullopt : std::optional(*state);
}

QVariantMap ShelfModel::get(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).tile : QVariantMap();
}

int ShelfModel::indexOf(const QString &bookId) const
{
    return findFrom(0, bookId);
}

} // namespace wren
