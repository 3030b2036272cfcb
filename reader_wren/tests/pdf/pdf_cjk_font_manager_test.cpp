/*
 * Checks how a fallback font for Chinese PDF text is chosen, copied into the cache and registered,
 * and that it really puts ink on a page. The first class works with fake sources and fake font
 * bytes, so it can count lookups and registrations and compare files byte for byte. The second
 * uses the manager's default sources and the real engine under an empty fontconfig setup, and
 * compares with a child process that prepares no font. In both, prepare() has to finish before
 * fallbackFontPath() gives a result.
 */
#include "test_registry.h"

#include "pdf_fixtures.h"

#include "features/reader/pdf_cjk_font_manager.h"
#include "core/pdf_engine/poppler_pdf_engine.h"
#include "log/unified_log.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

using namespace wren;
using namespace wren::testing;

namespace {

// 21 bytes repeated 300 times, 6300 in all. Nothing parses them as a font, because the fake
// registration just notes the path.
const QByteArray kFakeFont = QByteArray("OTTO fake font bytes ").repeated(300);

// Gives 0 when the file cannot be read, so a caller should first make sure that the file exists
// before comparing two results.
ino_t inodeOf(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

// An unreadable file gives empty bytes, which never equal kFakeFont, so a missing copy fails the
// comparison.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts lookups and registrations; the preparation calls them on a worker thread.
struct FakeSources
{
    // The first two fields can be set in braces, in this order: the installed face, then the
    // packaged font's path.
    std::optional<QString> systemFace;
    QString bundledFont;
    bool acceptRegistration = true;
    // Held by shared pointer so that the lambdas given to the manager and the test look at the
    // same counter and list; with plain members the lambdas would change copies of their own.
    std::shared_ptr<std::atomic_int> lookups = std::make_shared<std::atomic_int>(0);
    std::shared_ptr<QStringList> registered = std::make_shared<QStringList>();

    // The lambdas capture by value and so do not depend on this object's lifetime. Settings
    // changed after this call do not reach a manager already made.
    PdfCjkFontManager::Sources sources() const
    {
        return PdfCjkFontManager::Sources{
            [face = systemFace, lookups = lookups] {
                ++*lookups;
                return face;
            },
            bundledFont,
            [accept = acceptRegistration, registered = registered](const QString &path) {
                registered->append(path);
                return accept;
            },
        };
    }
};

// Renders page 1 of the PDF in argv[2] with no font preparation and prints its ink.
int renderInkWithoutFallback(int argc, char **argv)
{
    // Runs in a process of its own because fonts registered with fontconfig belong to the whole
    // process: a fallback registered by an earlier test would otherwise draw the text here as
    // well.
    QCoreApplication app(argc, argv);
    PopplerPdfEngine engine;
    // The first argument is the helper's name, hence argv[2] for the file. A failed open or render
    // ends with code 1, which keeps it apart from a page that was drawn and has no ink.
    const auto opened = QCoro::waitFor(settle(engine.open(QFile::decodeName(argv[2]))));
    if (!opened.value) {
        return 1;
    }
    const auto image = QCoro::waitFor(settle((*opened.value)->render(PdfRenderRequest::atScale(0, 2))));
    if (!image.value) {
        return 1;
    }
    std::printf("%d\n", inkPixels(*image.value));
    return 0;
}

} // namespace

WRENLY_TEST_HELPER("pdf-ink-without-fallback", renderInkWithoutFallback)

class PdfCjkFontManagerTest : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, while m_dir is replaced before each test; the log
    // therefore keeps its folder when the data folder changes.
    QTemporaryDir m_logRoot;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_bundled;

    morvik::DataFolders folders() const { return morvik::DataFolders::underRoot(m_dir->path()); }
    // Spells out where the manager is expected to put its copy; a change of folder or file name
    // there has to be repeated here.
    QString copyPath() const { return folders().cache() + QStringLiteral("/pdf_fonts/pdf_fallback_serif.otf"); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_logRoot.isValid());
        morvik::UnifiedLog::configure(morvik::DataFolders::underRoot(m_logRoot.path()));
    }

    void init()
    {
        // Assigning a new folder deletes the previous one with its contents, so no test finds a
        // font copy left by another.
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_bundled = m_dir->filePath(QStringLiteral("source_han_serif.OTF"));
        writeFile(m_bundled, kFakeFont);
    }

    void installedFaceComesFirst()
    {
        // The installed path names a file that is never created: the manager is expected to pass
        // on the path the lookup returned. Nothing is copied or registered then, although a
        // packaged font is at hand.
        FakeSources fake{m_dir->filePath(QStringLiteral("installed.ttc")), m_bundled};
        PdfCjkFontManager manager(folders(), fake.sources());
        QCOMPARE(manager.fallbackFontPath(), std::nullopt);
        QCoro::waitFor(manager.prepare());
        QCOMPARE(manager.fallbackFontPath(), fake.systemFace);
        QVERIFY(fake.registered->isEmpty());
        QVERIFY(!QFileInfo::exists(copyPath()));
    }

    void copiesThePackagedFontPrivatelyOnce()
    {
        FakeSources fake{std::nullopt, m_bundled};
        {
            PdfCjkFontManager manager(folders(), fake.sources());
            QCoro::waitFor(manager.prepare());
            QCOMPARE(manager.fallbackFontPath(), std::optional(copyPath()));
        }
        QCOMPARE(contentOf(copyPath()), kFakeFont);
        QCOMPARE(*fake.registered, QStringList{copyPath()});
        // In Qt's permission flags 0x0070 covers the group and 0x0007 all others; the mask must
        // leave nothing, so the folder is open to its owner alone.
        QCOMPARE(QFileInfo(QFileInfo(copyPath()).path()).permissions() & 0x0077, QFileDevice::Permissions());

        // A later process finds the copy intact and uses it as it is.
        const ino_t before = inodeOf(copyPath());
        PdfCjkFontManager later(folders(), fake.sources());
        QCoro::waitFor(later.prepare());
        QCOMPARE(later.fallbackFontPath(), std::optional(copyPath()));
        QCOMPARE(inodeOf(copyPath()), before);
    }

    void replacesACopyThatDiffers_data()
    {
        QTest::addColumn<QByteArray>("planted");
        QTest::addColumn<bool>("asLink");

        QByteArray sameSize = kFakeFont;
        // The original ends in a space, so just the last of 6300 bytes differs. Comparing sizes or
        // the beginning of the files would not notice it.
        sameSize[sameSize.size() - 1] = '!';
        QTest::newRow("same size, other bytes") << sameSize << false;
        QTest::newRow("truncated") << kFakeFont.left(100) << false;
        QTest::newRow("longer") << kFakeFont + "tail" << false;
        QTest::newRow("link to another file") << QByteArray("other file") << true;
    }

    void replacesACopyThatDiffers()
    {
        QFETCH(QByteArray, planted);
        QFETCH(bool, asLink);
        // The folder has to exist before a file or link can be planted in it; normally the manager
        // makes it.
        QVERIFY(morvik::ensureFolder(QFileInfo(copyPath()).path(), true));
        const QString elsewhere = m_dir->filePath(QStringLiteral("elsewhere.otf"));
        if (asLink) {
            writeFile(elsewhere, planted);
            QVERIFY(QFile::link(elsewhere, copyPath()));
        } else {
            writeFile(copyPath(), planted);
        }
        FakeSources fake{std::nullopt, m_bundled};
        PdfCjkFontManager manager(folders(), fake.sources());
        QCoro::waitFor(manager.prepare());
        QCOMPARE(manager.fallbackFontPath(), std::optional(copyPath()));
        // The link itself has to be replaced. Writing through it would give the right content at
        // copyPath() but overwrite the file it points to, which the last check rules out.
        QVERIFY(!QFileInfo(copyPath()).isSymLink());
        QCOMPARE(contentOf(copyPath()), kFakeFont);
        if (asLink) {
            QCOMPARE(contentOf(elsewhere), planted);
        }
    }

    void missingPackagedFontLeavesNoFallback()
    {
        // Neither source can deliver: no face is installed and the packaged file does not exist.
        // prepare() must still finish normally, with the failure visible as a logged warning and
        // an empty path.
        FakeSources fake{std::nullopt, m_dir->filePath(QStringLiteral("absent.otf"))};
        PdfCjkFontManager manager(folders(), fake.sources());
        QCoro::waitFor(manager.prepare());
        QCOMPARE(manager.fallbackFontPath(), std::nullopt);
        QVERIFY(fake.registered->isEmpty());
        QVERIFY(!QFileInfo::exists(copyPath()));

        // Just the start of the message is compared, so the reason that follows it may vary.
        const auto entries = QCoro::waitFor(morvik::UnifiedLog::readRecent());
        QVERIFY(std::any_of(entries.begin(), entries.end(), [](const morvik::OrderedJson &entry) {
            return morvik::jsonText(entry, "tag") == QStringLiteral("PdfCjkFont")
                && morvik::jsonText(entry, "level") == QStringLiteral("warn")
                && morvik::jsonText(entry, "message").startsWith(QStringLiteral("extract bundled serif failed: "));
        }));
    }

    void preparesOncePerManager()
    {
        FakeSources fake{std::nullopt, m_bundled};
        PdfCjkFontManager manager(folders(), fake.sources());
        PdfCjkFontManager::setInstance(&manager);
        // Both calls are made before either is waited for, so the second meets a preparation that
        // may still be running.
        auto first = PdfCjkFontManager::instance().prepare();
        auto second = PdfCjkFontManager::instance().prepare();
        QCoro::waitFor(std::move(first));
        QCoro::waitFor(std::move(second));
        QCoro::waitFor(PdfCjkFontManager::instance().prepare());
        // Done before the checks, because a failing QCOMPARE returns from the function and would
        // leave the global instance pointing at a destroyed local object.
        PdfCjkFontManager::setInstance(nullptr);
        // Three calls to prepare() lead to a single lookup, so the later two build on the first
        // one's result.
        QCOMPARE(fake.lookups->load(), 1);
        // Later calls only make sure the copy is still registered.
        QCOMPARE(fake.registered->size(), 2);
        QCOMPARE(fake.registered->count(copyPath()), 2);
    }
};

// Runs with FONTCONFIG_FILE naming a configuration without a single font.
class PdfCjkFallbackRenderTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private Q_SLOTS:
    void chineseTextRendersInkWithAnEmptyFontconfigConfiguration()
    {
        QVERIFY(m_dir.isValid());
        // With the machine's usual fonts the child process could find a Chinese face and print
        // more than 0, and the comparison would prove nothing.
        QVERIFY(qEnvironmentVariableIsSet("FONTCONFIG_FILE"));
        const QString pdf = m_dir.filePath(QStringLiteral("chinese.pdf"));
        writeFile(pdf, chineseNonEmbeddedPdf());

        // Without the fallback nothing draws the two ideographs.
        QProcess bare;
        bare.start(QCoreApplication::applicationFilePath(), {QStringLiteral("pdf-ink-without-fallback"), pdf});
        QVERIFY(bare.waitForFinished(60000));
        // The exit code is checked first: 0 tells that a page was really drawn, so the printed 0
        // means a blank page and not a failed run.
        QCOMPARE(bare.exitCode(), 0);
        QCOMPARE(bare.readAllStandardOutput().trimmed(), QByteArray("0"));

        const auto folders = morvik::DataFolders::underRoot(m_dir.path());
        // Without a second argument the manager uses its own sources instead of fakes.
        PdfCjkFontManager manager(folders);
        QCoro::waitFor(manager.prepare());
        const auto fallback = manager.fallbackFontPath();
        QVERIFY(fallback);
        // A path inside the cache folder shows that the private copy is in use and not a face
        // installed on the machine.
        QVERIFY2(fallback->startsWith(folders.cache()), qPrintable(*fallback));

        PopplerPdfEngine engine;
        const auto opened = QCoro::waitFor(settle(engine.open(pdf)));
        QVERIFY(opened.value);
        const auto image = QCoro::waitFor(settle((*opened.value)->render(PdfRenderRequest::atScale(0, 2))));
        QVERIFY(image.value);
        // The same file and the same scale gave 0 ink pixels in the child process, so ink here
        // comes from the prepared font.
        QVERIFY2(inkPixels(*image.value) > 500, qPrintable(QString::number(inkPixels(*image.value))));
    }

    void fallbackSurvivesTheUiDroppingItsApplicationFonts()
    {
        PdfCjkFontManager manager(morvik::DataFolders::underRoot(m_dir.path()));
        QCoro::waitFor(manager.prepare());
        // Removing application fonts makes Qt clear every application font of fontconfig.
        const int uiFont = QFontDatabase::addApplicationFont(*manager.fallbackFontPath());
        QVERIFY(uiFont >= 0);
        QVERIFY(QFontDatabase::removeApplicationFont(uiFont));
        // Registers the copy with fontconfig again after Qt has cleared it. Callers have to repeat
        // prepare() after such a removal, before they draw; the manager's remembered path alone
        // does not bring the face back.
        QCoro::waitFor(manager.prepare());

        const QString pdf = m_dir.filePath(QStringLiteral("after-ui.pdf"));
        writeFile(pdf, chineseNonEmbeddedPdf());
        PopplerPdfEngine engine;
        const auto opened = QCoro::waitFor(settle(engine.open(pdf)));
        QVERIFY(opened.value);
        const auto image = QCoro::waitFor(settle((*opened.value)->render(PdfRenderRequest::atScale(1, 2))));
        QVERIFY(image.value);
        QVERIFY(inkPixels(*image.value) > 500);
    }
};

WRENLY_TEST(PdfCjkFontManagerTest)
WRENLY_TEST(PdfCjkFallbackRenderTest)
#include "pdf_cjk_font_manager_test.moc"
