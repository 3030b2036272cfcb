#include "sync_test_support.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace wren::testing {

void compareGolden(const QString &name, const QByteArray &actual)
{
    const QString path = QStringLiteral(WRENLY_SYNC_GOLDEN_DIR "/") + name;
    QFile golden(path);
    QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray expected = golden.readAll();
    if (expected == actual) {
        QFile::remove(path + QStringLiteral(".fail"));
        return;
    }
    QFile fail(path + QStringLiteral(".fail"));
    if (fail.open(QIODevice::WriteOnly)) {
        fail.write(actual);
    }
    const QList<QByteArray> want = expected.split('\n');
    const QList<QByteArray> got = actual.split('\n');
    for (qsizetype i = 0; i < std::max(want.size(), got.size()); ++i) {
        const QByteArray a = i < want.size() ? want[i] : QByteArray("<missing>");
        const QByteArray b = i < got.size() ? got[i] : QByteArray("<missing>");
        if (a != b) {
            QFAIL(qPrintable(QStringLiteral("%1 differs at line %2 (see %1.fail)\n  want: %3\n  got:  %4")
                                 .arg(name)
                                 .arg(i + 1)
                                 .arg(QString::fromUtf8(a), QString::fromUtf8(b))));
        }
    }
}

SyncSandbox::SyncSandbox()
{
    state = std::make_unique<SyncStateStore>(*preferences, folders().appSupport(), clock);
}

Book SyncSandbox::addBook(const QString &id, const QByteArray &fileBytes, BookFormat format)
{
    Book book;
    book.id = id;
    book.title = QStringLiteral("书 ") + id;
    book.author = QStringLiteral("作者");
    book.format = format;
    book.filePath = dataDirectory() + QStringLiteral("/books/") + id + QLatin1Char('.') + bookFormatName(format);
    book.addedAt = clock.now();
    if (!fileBytes.isNull()) {
        QDir().mkpath(dataDirectory() + QStringLiteral("/books"));
        QFile file(book.filePath);
        file.open(QIODevice::WriteOnly);
        file.write(fileBytes);
    }
    QCoro::waitFor(storage->mutateRaw([book](RawBookList list) {
        list.push_back(book.toJson());
        return list;
    }));
    return book;
}

Highlight SyncSandbox::highlight(const QString &id, const QString &bookId, const QString &cfi, qint64 createdMs) const
{
    Highlight h;
    h.id = id;
    h.bookId = bookId;
    h.cfiRange = cfi;
    h.text = QStringLiteral("一段文字 ") + id;
    h.chapterTitle = QStringLiteral("第一章");
    h.percentage = 0.25;
    h.type = HighlightType::straight;
    h.color = HighlightColor::blue;
    h.createdAt = QDateTime::fromMSecsSinceEpoch(createdMs);
    return h;
}

QStringList SyncSandbox::bookIds() const
{
    QStringList ids;
    for (const morvik::OrderedJson &entry : storage->readRaw()) {
        ids.append(morvik::jsonText(entry, "id"));
    }
    return ids;
}

} // namespace wren::testing
