/*
 * Checks the platform layer: which links may be opened, which start arguments count as deep links,
 * how portal values map to a colour scheme, and where the data folders lie and who may read them.
 * The folder tests work on real files in temporary directories, because the permission bits are
 * what they verify.
 */
#include "test_registry.h"

#include "platform/data_folders.h"
#include "platform/deep_link_source.h"
#include "platform/fake_platform.h"
#include "platform/system_color_scheme.h"
#include "platform/url_launcher.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace morvik;

class PlatformTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void urlLauncherOpensOnlyWebAndMailLinks_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << QStringLiteral("https://example.com/update") << true;
        QTest::newRow("http") << QStringLiteral("http://example.com") << true;
        QTest::newRow("mailto") << QStringLiteral("mailto:support@example.com") << true;
        QTest::newRow("upper-case scheme") << QStringLiteral("HTTPS://example.com") << true;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("custom scheme") << QStringLiteral("reader://oauth?ticket=x") << false;
        // An accepted scheme with an empty host is still refused.
        QTest::newRow("no host") << QStringLiteral("https:///path") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void urlLauncherOpensOnlyWebAndMailLinks()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        FakeUrlLauncher launcher;
        QCOMPARE(launcher.openUrl(QUrl(url)), allowed);
        // A refused link must not be recorded, so the return value and the list have to agree.
        QCOMPARE(launcher.opened.size(), allowed ? 1 : 0);
    }

    void deepLinksPassOnlyReaderLinks()
    {
        DeepLinkSource source;
        // The link is found among the other arguments: an option and a book path come before it
        // and must be skipped.
        source.setInitialArguments({QStringLiteral("--verbose"), QStringLiteral("/home/u/book.epub"),
                                    QStringLiteral("reader://oauth?ticket=abc")});
        QVERIFY(source.initialLink());
        QCOMPARE(source.initialLink()->host(), QStringLiteral("oauth"));

        // The spy has to exist before the delivery, as it records only signals sent after it was
        // made.
        QSignalSpy spy(&source, &DeepLinkSource::linkReceived);
        source.deliverArguments({QStringLiteral("https://example.com"), QStringLiteral("reader://oauth?ticket=t2"),
                                 QStringLiteral("not a url")});
        // Three arguments are delivered but only the second has the reader scheme, so there is one
        // signal.
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toUrl().query(), QStringLiteral("ticket=t2"));

        // New arguments replace the old result; without a link among them the earlier one must not
        // linger.
        source.setInitialArguments({});
        QVERIFY(!source.initialLink());
    }

    void portalColorSchemeValues()
    {
        QCOMPARE(DesktopColorScheme::fromPortalValue(1), std::optional(SystemColorScheme::Scheme::Dark));
        QCOMPARE(DesktopColorScheme::fromPortalValue(2), std::optional(SystemColorScheme::Scheme::Light));
        // Neither 0 nor an unknown number picks a scheme, so the caller gets no value instead of a
        // wrong guess.
        QVERIFY(!DesktopColorScheme::fromPortalValue(0));
        QVERIFY(!DesktopColorScheme::fromPortalValue(7));
    }

    void dataFoldersStayUnderTheirRootAndTempIsPrivate()
    {
        QTemporaryDir root;
        const DataFolders folders = DataFolders::underRoot(root.path());
        QVERIFY(folders.appSupport().startsWith(root.path()));
        QVERIFY(folders.temp().startsWith(root.path()));
        QVERIFY(folders.ensureAppSupport());
        QVERIFY(folders.ensureTemp());
        const QFileInfo temp(folders.temp());
        QVERIFY(temp.isDir());
        // Masks out three bits and compares them with the empty set, so a single one left on fails
        // the test.
        QCOMPARE(temp.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }

    // What an earlier version left readable by others becomes the user's
    // alone; a link is neither changed nor followed out of the folders.
    void tighteningMakesFoldersAndFilesPrivate()
    {
        QTemporaryDir root;
        const DataFolders folders = DataFolders::underRoot(root.path());
        // This is mode 0755: everything for the owner, read and execute for the rest.
        const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                              | QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
        const QString nested = folders.appSupport() + QStringLiteral("/WrenBook/books");
        QVERIFY(QDir().mkpath(nested) && QDir().mkpath(folders.cache()));
        // A separate temporary directory, so the link made below really leads out of the folders.
        QTemporaryDir outside;
        const QString shared = outside.filePath(QStringLiteral("shared.txt"));
        for (const QString &file : {nested + QStringLiteral("/1.epub"), folders.cache() + QStringLiteral("/c.bin"), shared}) {
            QFile made(file);
            QVERIFY(made.open(QIODevice::WriteOnly));
            made.close();
            // Set explicitly because the mode of a new file depends on the umask of whoever runs
            // the test.
            QVERIFY(QFile::setPermissions(file, open));
        }
        QVERIFY(QFile::setPermissions(nested, open));
        QVERIFY(QFile::link(shared, folders.appSupport() + QStringLiteral("/link")));

        // Three paths were opened by hand: the nested folder and the two files in the folders. The
        // rest of the count comes from folders made by mkpath, whose mode follows the umask, hence
        // a lower bound.
        QVERIFY(folders.tighten() >= 4);
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        for (const QString &path : {folders.appSupport(), nested, nested + QStringLiteral("/1.epub"), folders.cache() + QStringLiteral("/c.bin")}) {
            QCOMPARE(QFileInfo(path).permissions() & others, QFileDevice::Permissions());
        }
        // Files lose the execute bit even for the owner, while folders need it to be entered.
        QCOMPARE(QFileInfo(nested + QStringLiteral("/1.epub")).permissions() & QFileDevice::ExeOwner, QFileDevice::Permissions());
        // Changing permissions through a path follows links, so tightening the link would have
        // closed this outside file.
        QVERIFY(QFileInfo(shared).permissions() & QFileDevice::ReadOther);
        // The result counts changes, so a second pass over folders that are already private gives
        // zero.
        QCOMPARE(folders.tighten(), 0);
    }

    void standardFoldersAreInTestModeDuringTests()
    {
        // The test main gives every test a temporary home, so even the standard
        // folders never point into the user's real data.
        QVERIFY(QDir::homePath().contains(QStringLiteral("wrenly-test-")));
        QVERIFY(DataFolders::standard().appSupport().startsWith(QDir::homePath()));
        QVERIFY(DataFolders::standard().temp().startsWith(QDir::homePath()));
    }
};

WRENLY_TEST(PlatformTest)
#include "platform_test.moc"
