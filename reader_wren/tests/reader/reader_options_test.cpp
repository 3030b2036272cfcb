/*
 * Checks how reader options pass through a preferences store: loading from an empty one, loading
 * with two values preset, and saving followed by a reload. These tests each take a fresh
 * preferences file in one temporary directory, and QCoro::waitFor drives the asynchronous load and
 * save to their end before anything is compared. A last test fixes the set of skins and their
 * order.
 */
#include "test_registry.h"

#include "features/reader/reader_options.h"
#include "platform/preferences.h"

#include <QTemporaryDir>

using namespace wren;

class ReaderOptionsTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // The static counter gives each call a new name, prefs-1.json, then prefs-2.json and so on, so
    // a value stored by one test or data row cannot show up in the next.
    std::unique_ptr<morvik::Preferences> freshPreferences()
    {
        static int count = 0;
        return std::make_unique<morvik::Preferences>(m_dir.filePath(QStringLiteral("prefs-%1.json").arg(++count)));
    }

private Q_SLOTS:
    void emptyPreferencesGiveTheDefaults()
    {
        auto preferences = freshPreferences();
        const ReaderOptions options = QCoro::waitFor(ReaderOptions::loadFromPrefs(*preferences));
        QCOMPARE(options.skin.id, QStringLiteral("night"));
        // The comparison is on bytes, so it fixes the key order, the upper-case colours and the
        // number form (18.0, not 18) as well as the values.
        QCOMPARE(morvik::dumpJson(options.toJsObject()),
                 QByteArray("{\"background\":\"#1C1C1E\",\"color\":\"#B8B8B8\",\"fontSize\":18.0,\"lineHeight\":2.0,"
                            "\"fontFamily\":\"system\",\"pagePadding\":24.0,\"indent\":\"book\",\"turnMode\":\"slide\","
                            "\"safeTop\":0.0,\"safeBottom\":0.0,\"isDark\":true}"));
    }

    void storedValues_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<double>("padding");
        QTest::addColumn<QString>("expectedSkin");
        QTest::addColumn<double>("expectedPadding");
        QTest::newRow("pink is rice") << QStringLiteral("pink") << 20.5 << QStringLiteral("rice") << 20.5;
        // A stored padding of exactly 20.0 loads as 24.0, the value an empty store gives, while
        // the 20.5 of the row above is kept.
        QTest::newRow("unknown is night") << QStringLiteral("sepia") << 20.0 << QStringLiteral("night") << 24.0;
        QTest::newRow("kept") << QStringLiteral("parchment") << 30.0 << QStringLiteral("parchment") << 30.0;
    }
    void storedValues()
    {
        QFETCH(QString, skin);
        QFETCH(double, padding);
        QFETCH(QString, expectedSkin);
        QFETCH(double, expectedPadding);
        auto preferences = freshPreferences();
        preferences->setString(QStringLiteral("reader_wren.options.skin"), skin);
        preferences->setDouble(QStringLiteral("reader_wren.options.pagePadding"), padding);
        const ReaderOptions options = QCoro::waitFor(ReaderOptions::loadFromPrefs(*preferences));
        QCOMPARE(options.skin.id, expectedSkin);
        QCOMPARE(options.pagePadding, expectedPadding);
    }

    void savingStoresSixKeysAndNeverTheTurnMode()
    {
        auto preferences = freshPreferences();
        // Designated initializers must follow the declaration order of the members. Fields left
        // out here keep their defaults.
        const ReaderOptions options = ReaderOptions().copyWith(
            {.fontFamily = QStringLiteral("kai"), .fontSize = 20.0, .skin = ReaderSkin::byId(QStringLiteral("tea")),
             .turnMode = QStringLiteral("scroll")});
        QCoro::waitFor(options.saveToPrefs(*preferences));
        // List equality counts length and order, so an extra key fails here as surely as a lost
        // one.
        QCOMPARE(preferences->keys(),
                 (QStringList{QStringLiteral("reader_wren.options.skin"), QStringLiteral("reader_wren.options.fontSize"),
                              QStringLiteral("reader_wren.options.lineHeight"),
                              QStringLiteral("reader_wren.options.fontFamily"),
                              QStringLiteral("reader_wren.options.pagePadding"),
                              QStringLiteral("reader_wren.options.indent")}));
        const ReaderOptions loaded = QCoro::waitFor(ReaderOptions::loadFromPrefs(*preferences));
        QCOMPARE(loaded.skin.id, QStringLiteral("tea"));
        QCOMPARE(loaded.fontFamily, QStringLiteral("kai"));
        QCOMPARE(loaded.fontSize, 20.0);
        // The saved options held "scroll", so "slide" shows that loading fell back to the default.
        QCOMPARE(loaded.turnMode, QStringLiteral("slide"));
    }

    void eightSkinsInPickerOrder()
    {
        QStringList ids;
        for (const ReaderSkin &skin : ReaderSkin::all()) {
            ids << skin.id;
        }
        // Adding, dropping or moving a skin changes this list and must be matched here.
        QCOMPARE(ids, (QStringList{QStringLiteral("day"), QStringLiteral("rice"), QStringLiteral("green"),
                                   QStringLiteral("parchment"), QStringLiteral("gray"), QStringLiteral("tea"),
                                   QStringLiteral("night"), QStringLiteral("black")}));
    }
};

WRENLY_TEST(ReaderOptionsTest)
#include "reader_options_test.moc"
