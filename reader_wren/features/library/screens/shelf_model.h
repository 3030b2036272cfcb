#pragma once

#include "features/library/models/book.h"
#include "features/library/models/book_file_availability.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace wren {

// The books of the shelf as rows for its grid and list. A row holds what a
// tile draws (no highlights, no bookmarks), made once when its book changes;
// a reload that changes one book touches one row, so the views keep their
// delegates, their scroll position and their focus.
class ShelfModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The shelf's view model owns it.")

    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        // The tile's form: id, title, author, filePath, format, coverPath,
        // lastPercentage, gridProgress, listProgress, availability (-1 while unknown).
        BookRole = Qt::UserRole + 1,
        BookIdRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The shelf's order as given; rows are inserted, removed, moved or
    // updated, never reset.
    void setBooks(const QList<Book> &books);
    void setAvailability(const QHash<QString, BookFileAvailability> &availability);
    // One book's file state, as after its file was fetched.
    void setAvailability(const QString &bookId, BookFileAvailability availability);
    std::optional<BookFileAvailability> availabilityOf(const QString &bookId) const;

    // A row's tile form, or an empty map outside the rows.
    Q_INVOKABLE QVariantMap get(int row) const;
    // The row of the book with this id, or -1.
    Q_INVOKABLE int indexOf(const QString &bookId) const;

    // The tile form of one book.
    static QVariantMap tileOf(const Book &book, int availability);

Q_SIGNALS:
    void countChanged();

private:
    struct Row
    {
        Book book;
        QVariantMap tile;
    };

    int availabilityCode(const QString &bookId) const;
    int findFrom(int start, const QString &bookId) const;

    QList<Row> m_rows;
    QHash<QString, BookFileAvailability> m_availability;
};

} // namespace wren
