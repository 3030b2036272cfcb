/*
 * Imports one generated file per table row and compares the sandbox before and after with the
 * outcome the row names. A Python script writes the files and table.tsv once for the class, the
 * data function turns the table's lines into rows, and every row then runs against its own
 * sandbox. An import that succeeds has to leave exactly one book in the list, one that fails an
 * empty list, and in both cases the temporary folder ends empty.
 */
#include "test_registry.h"

#include "library_fixtures.h"

#include "features/library/book_importer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace wren;
using namespace wren::testing;
using namespace std::chrono_literals;

// Files made to hurt intake, written by a script at test time: each import
// ends within its bound with a clear outcome and leaves nothing behind.
class IntakeHostileInputTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_files.isValid());
        QProcess script;
        // Runs before the data function reads table.tsv; a failure here keeps the rows from being
        // run at all.
        script.start(QStringLiteral("python3"),
                     {QStringLiteral(WRENLY_FIXTURES_DIR "/make_hostile_books.py"), m_files.path()});
        QVERIFY(script.waitForFinished(60000));
        QVERIFY2(script.exitCode() == 0, script.readAllStandardError().constData());
    }

    void importEndsWithAClearOutcome_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("message");
        QFile table(m_files.filePath(QStringLiteral("table.tsv")));
        QVERIFY(table.open(QIODevice::ReadOnly));
        while (!table.atEnd()) {
            // chopped(1) takes off the newline, so the table's last line needs one too. The third
            // column may be missing: value(2) then gives an empty string, which every error text
            // contains.
            const QStringList row = QString::fromUtf8(table.readLine()).chopped(1).split(QLatin1Char('\t'));
            QTest::newRow(qPrintable(row.at(0))) << row.at(0) << row.at(1) << row.value(2);
        }
    }

    void importEndsWithAClearOutcome()
    {
        QFETCH(QString, file);
        QFETCH(QString, outcome);
        QFETCH(QString, message);
        LibrarySandbox sandbox;
        BookRepository repository = sandbox.repository();
        BookImporter importer(repository);
        // One level above the app support folder, so that files written beside it are noticed as
        // well.
        const QString root = QDir(sandbox.folders().appSupport()).filePath(QStringLiteral(".."));
        // Taken after the repository and the importer exist, so what their construction writes
        // does not count as added.
        const QStringList before = entriesUnder(root);

        // A bound for a hang, not a speed goal: the slowest of these takes a fraction of it.
        const auto settled = wrenly::testing::settleWithin(importer.importBook(m_files.filePath(file)), 60s);
        QVERIFY2(settled, "intake did not end");
        const QStringList added = [&] {
            QStringList now = entriesUnder(root);
            for (const QString &entry : before) {
                now.removeAll(entry);
            }
            return now;
        }();
        const QList<Book> books = QCoro::waitFor(repository.loadBooks());
        if (outcome.startsWith(QLatin1String("imported"))) {
            QVERIFY2(settled->ok(), qPrintable(wrenly::testing::errorText(*settled)));
            QCOMPARE(books.size(), 1);
            const Book &book = books.front();
            QVERIFY(!book.title.isEmpty());
            if (outcome == QLatin1String("imported without cover")) {
                QVERIFY(!book.coverPath);
            }
            // Only the book file and its cover, under the names intake gives
            // them: nothing an entry name chose.
            const QStringList own{QDir(root).relativeFilePath(book.filePath),
                                  book.coverPath ? QDir(root).relativeFilePath(*book.coverPath) : QString()};
            // Other new files are tolerated as long as they lie outside books and covers and have
            // no "escaped" in their path. The slashes matter: a new folder "x/books" passes, a
            // file "x/books/1.epub" must be the imported book.
            for (const QString &entry : added) {
                QVERIFY2(own.contains(entry) || (!entry.contains(QLatin1String("/books/")) && !entry.contains(QLatin1String("/covers/"))
                                                 && !entry.contains(QLatin1String("escaped"))),
                         qPrintable(entry));
            }
        } else {
            const QString error = wrenly::testing::errorText(*settled);
            QVERIFY2(error.startsWith(QStringLiteral("导入失败：")) && error.contains(message), qPrintable(error));
            QVERIFY(books.isEmpty());
            for (const QString &entry : added) {
                QVERIFY2(!entry.contains(QLatin1String("/books/")) && !entry.contains(QLatin1String("/covers/")),
                         qPrintable(entry));
            }
        }
        QCOMPARE(entriesUnder(sandbox.folders().temp()), QStringList());
    }
};

WRENLY_TEST(IntakeHostileInputTest)
#include "intake_hostile_input_test.moc"
