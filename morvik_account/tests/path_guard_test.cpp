/*
 * Checks that a relative name resolves to a path only when it stays inside a given folder, and
 * that a single file name is free of separators and control characters. The first test builds a
 * real folder tree with symbolic links for each row, because links can lead out of a folder
 * without any ".." in the name.
 */
#include "test_registry.h"

#include "utils/path_guard.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace morvik;

class PathGuardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void resolvesOnlyInsideTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("plain") << QStringLiteral("book.epub") << true;
        QTest::newRow("nested") << QStringLiteral("covers/1.png") << true;
        QTest::newRow("dot segment inside") << QStringLiteral("a/./b") << true;
        QTest::newRow("parent") << QStringLiteral("../secret") << false;
        // Steps down once and up twice, which comes to ../secret.
        QTest::newRow("parent hidden in path") << QStringLiteral("a/../../secret") << false;
        QTest::newRow("absolute") << QStringLiteral("/etc/passwd") << false;
        QTest::newRow("backslash") << QStringLiteral("..\\secret") << false;
        QTest::newRow("nul") << QStringLiteral("a") + QChar(0) + QStringLiteral("b") << false;
        QTest::newRow("empty") << QString() << false;
        // Names the folder and not something in it, so it is refused too.
        QTest::newRow("folder itself") << QStringLiteral(".") << false;
        // The text looks harmless, but "out" is a link to a folder beside the root. The file
        // itself is never created, so the guard has to follow links even when the last part of the
        // path is missing.
        QTest::newRow("escaping link") << QStringLiteral("out/file") << false;
        QTest::newRow("link inside") << QStringLiteral("in/file") << true;
    }
    void resolvesOnlyInsideTheFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, allowed);
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("data"));
        QDir().mkpath(folder + QStringLiteral("/real"));
        QDir().mkpath(root.filePath(QStringLiteral("outside")));
        // QFile::link takes the target first and the new link's path second.
        QFile::link(root.filePath(QStringLiteral("outside")), folder + QStringLiteral("/out"));
        QFile::link(folder + QStringLiteral("/real"), folder + QStringLiteral("/in"));

        const auto resolved = PathGuard::resolveInside(folder, name);
        QCOMPARE(resolved.has_value(), allowed);
        if (allowed) {
            // The added slash matters: without it a sibling such as data2 would match as well.
            QVERIFY(resolved->startsWith(folder + QLatin1Char('/')));
        }
    }

    void safeFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("id") << QStringLiteral("1700000000000") << true;
        QTest::newRow("chinese") << QStringLiteral("菜根谭.epub") << true;
        QTest::newRow("dotdot") << QStringLiteral("..") << false;
        QTest::newRow("slash") << QStringLiteral("a/b") << false;
        QTest::newRow("control") << QStringLiteral("a\nb") << false;
    }
    void safeFileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(PathGuard::isSafeFileName(name), safe);
    }
};

WRENLY_TEST(PathGuardTest)
#include "path_guard_test.moc"
