/*
 * Checks that the shelf model turns a new book list into the smallest set of row changes, instead
 * of resetting or redrawing everything. Short text specs describe the lists before and after a
 * reload, and signal spies count what the model announces between them. Further tests read single
 * tiles as maps and feed file availability in separately from the books, since the model keeps
 * that state by book id across reloads.
 */
#include "test_registry.h"

#include "features/library/screens/shelf_model.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace wren;

namespace {

// "a b c" gives three books with those ids; "b:" gives book b with its title
// changed, "b+" the same tile with one more highlight.
QList<Book> shelf(const QString &spec)
{
    // The id is the first character of a word, so ids are one character long and a suffix never
    // becomes part of them. Skipping empty parts makes the empty spec an empty list rather than
    // one book without an id.
    QList<Book> books;
    for (const QString &word : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        Book book;
        book.id = word.left(1);
        book.title = word.endsWith(QLatin1Char(':')) ? QStringLiteral("新书名") : QStringLiteral("书") + book.id;
        book.filePath = QStringLiteral("/data/books/%1.epub").arg(book.id);
        if (word.endsWith(QLatin1Char('+'))) {
            Highlight highlight;
            highlight.id = QStringLiteral("h-") + book.id;
            book.highlights.append(highlight);
        }
        books.append(book);
    }
    return books;
}

// Reads the rows through the model itself, so the result is the order a view would see.
QStringList idsOf(const ShelfModel &model)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row) {
        ids.append(model.get(row).value(QStringLiteral("id")).toString());
    }
    return ids;
}

} // namespace

class ShelfModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A reload touches only what changed: the views keep their delegates,
    // their scroll position and their focus.
    void reloadsTouchOnlyWhatChanged_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // The number of `dataChanged` signals expected, not the number of rows touched: moves,
        // inserts and removals are announced by other signals and count as 0 here.
        QTest::addColumn<int>("redrawn");
        QTest::newRow("same list") << "a b c" << "a b c" << 0;
        QTest::newRow("one renamed") << "a b c" << "a b: c" << 1;
        // A tile carries no highlights, so a book that differs only in them looks the same on the
        // shelf and needs no redraw.
        QTest::newRow("highlights only") << "a b c" << "a b+ c" << 0;
        QTest::newRow("opened book moves to the front") << "a b c" << "c a b" << 0;
        // The move must not hide the rename: c goes to row 0 and still announces its new title,
        // which gives 1.
        QTest::newRow("moved and renamed") << "a b c" << "c: a b" << 1;
        QTest::newRow("imported at the front") << "a b" << "c a b" << 0;
        QTest::newRow("deleted in the middle") << "a b c" << "a c" << 0;
        // Mixes all three row operations in one reload: c is removed, e is inserted at the front,
        // and a, b and d end up in the opposite order, none of them redrawn.
        QTest::newRow("reversed with one gone and one new") << "a b c d" << "e d b a" << 0;
        QTest::newRow("from empty") << "" << "a b" << 0;
        QTest::newRow("to empty") << "a b" << "" << 0;
    }
    void reloadsTouchOnlyWhatChanged()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, redrawn);
        ShelfModel model;
        // Attached before the first fill, so the tester also checks the row signals of that fill.
        // It fails the test when the announced inserts, moves or removals do not agree with the
        // model's contents.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setBooks(shelf(before));
        // The spies start after the first fill, so they count only what the second `setBooks`
        // causes.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

        model.setBooks(shelf(after));

        QStringList expected;
        for (const Book &book : shelf(after)) {
            expected.append(book.id);
        }
        QCOMPARE(idsOf(model), expected);
        // Holds for the rows from empty and to empty as well: a reset would make the views drop
        // their delegates even when the final list is right.
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changes.size(), redrawn);
        for (int row = 0; row < model.rowCount(); ++row) {
            // The right ids are not enough, because a moved row could still hold its old title. In
            // "c: a b" row 0 has to show the changed title.
            QCOMPARE(model.get(row).value(QStringLiteral("title")).toString(), shelf(after).at(row).title);
        }
    }

    void aTileCarriesWhatTheShelfDrawsAndNoHighlights()
    {
        Book book = shelf(QStringLiteral("a+")).front();
        book.format = BookFormat::pdf;
        book.coverPath = QStringLiteral("/data/covers/a.jpg");
        book.lastPercentage = 0.5;
        ShelfModel model;
        model.setBooks({book});
        const QVariantMap tile = model.get(0);
        QCOMPARE(tile.value(QStringLiteral("format")).toString(), QStringLiteral("pdf"));
        QCOMPARE(tile.value(QStringLiteral("coverPath")).toString(), QStringLiteral("/data/covers/a.jpg"));
        QCOMPARE(tile.value(QStringLiteral("gridProgress")).toString(), QStringLiteral("50%"));
        // -1 stands for a book whose file state has not been reported yet.
        QCOMPARE(tile.value(QStringLiteral("availability")).toInt(), -1);
        QVERIFY(!tile.contains(QStringLiteral("highlights")));
        QVERIFY(!tile.contains(QStringLiteral("bookmarks")));
        // Delegates reading the role and callers using `get()` must see the same map.
        QCOMPARE(model.data(model.index(0), ShelfModel::BookRole).toMap(), tile);
        QCOMPARE(model.indexOf(QStringLiteral("a")), 0);
        QCOMPARE(model.indexOf(QStringLiteral("x")), -1);
    }

    // The file check answers after the list: only rows whose state moved are redrawn.
    void availabilityRedrawsOnlyTheRowsItChanges()
    {
        ShelfModel model;
        model.setBooks(shelf(QStringLiteral("a b c")));
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.setAvailability({{QStringLiteral("b"), BookFileAvailability::cloudOnly}});
        QCOMPARE(changes.size(), 1);
        changes.clear();
        // Rows 0 and 2 go from unknown to ready, while b is reported again with the state it
        // already has, so two signals are expected and not three.
        model.setAvailability({{QStringLiteral("a"), BookFileAvailability::localReady},
                               {QStringLiteral("b"), BookFileAvailability::cloudOnly},
                               {QStringLiteral("c"), BookFileAvailability::localReady}});
        QCOMPARE(changes.size(), 2);
        QCOMPARE(model.get(1).value(QStringLiteral("availability")).toInt(), int(BookFileAvailability::cloudOnly));
        // A cloud-only book whose file was fetched: its tile loses the cloud badge.
        changes.clear();
        model.setAvailability(QStringLiteral("b"), BookFileAvailability::localReady);
        QCOMPARE(changes.size(), 1);
        QCOMPARE(model.availabilityOf(QStringLiteral("b")), std::optional(BookFileAvailability::localReady));
        // Sets b back to a state other than the default, so the check after the reload can tell a
        // kept state from a lost one.
        model.setAvailability(QStringLiteral("b"), BookFileAvailability::cloudOnly);
        // A book imported later takes the state already known for it.
        model.setBooks(shelf(QStringLiteral("d a b c")));
        QCOMPARE(model.get(0).value(QStringLiteral("availability")).toInt(), -1);
        // With d inserted in front, b has moved from row 1 to row 2 and its state has moved with
        // it. States are tied to the book id, not to the row; d has none yet and reads -1.
        QCOMPARE(model.get(2).value(QStringLiteral("availability")).toInt(), int(BookFileAvailability::cloudOnly));
    }
};

WRENLY_TEST(ShelfModelTest)
#include "shelf_model_test.moc"
