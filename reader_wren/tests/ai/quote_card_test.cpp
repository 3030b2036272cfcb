/*
 * Checks the text helpers behind the quote card against tables of expected strings, then draws the
 * real QML card and samples the PNG made from it. The first class calls static helpers and style
 * tables and needs no window. The second loads the card into a view, waits until it is exposed,
 * renders it and compares size and fill with the same C++ background table that the first class
 * checks. Both take their date from one shared constant.
 */
#include "test_registry.h"

#include "features/quote/quote_share_card.h"
#include "features/quote/quote_share_sheet.h"

#include "task_outcome.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Morvik_UiPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_UiPlugin)
Q_IMPORT_QML_PLUGIN(Wrenly_AiPlugin)

using namespace wren;

namespace {
// The time of day must not show up in any expected text. A one-digit month and day make the zero
// padding visible: 06.08 in the footer, but 六月八 in the vertical date.
const QDateTime kJune8 = QDateTime(QDate(2025, 6, 8), QTime(21, 30));
}

class QuoteCardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleansBookTitles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("clean");
        QTest::newRow("full-width note") << " 活着（精装版） " << "活着";
        QTest::newRow("ASCII note") << "Walden (Penguin Classics)" << "Walden";
        QTest::newRow("lenticular") << "【正版】围城" << "围城";
        // One tag in front and two notes behind all go, so the cleaning cannot stop at its first
        // match.
        QTest::newRow("tortoise shell and two notes") << "〔新版〕史记（全本）（注释）" << "史记";
        QTest::newRow("subtitle after dashes") << "红楼梦——脂砚斋评本" << "红楼梦";
        // Cutting at these dashes would leave an empty title, so the title is kept as it is.
        QTest::newRow("blank before dashes") << "——后记" << "——后记";
        // The note is the whole title here. The result falls back to the title with its outer
        // blanks trimmed but its brackets kept.
        QTest::newRow("nothing would remain") << " （全集） " << "（全集）";
        // A bracket that is not closed is no note, so nothing is removed.
        QTest::newRow("unclosed bracket stays") << "三体（上" << "三体（上";
    }
    void cleansBookTitles()
    {
        QFETCH(QString, title);
        QFETCH(QString, clean);
        QCOMPARE(QuoteShareCard::cleanBookTitle(title), clean);
    }

    void writesChineseNumbers()
    {
        // Up to 99 numbers are written with tens, and 10 to 19 drop the leading 一. From 100 on
        // they are spelled digit by digit, as a year is read: 2025 gives 二〇二五.
        const QList<std::pair<int, QString>> cases{{0, "〇"},   {7, "七"},       {10, "十"},       {11, "十一"},
                                                   {20, "二十"}, {30, "三十"},   {31, "三十一"},   {99, "九十九"},
                                                   {100, "一〇〇"}, {2025, "二〇二五"}};
        for (const auto &[n, text] : cases) {
            QCOMPARE(QuoteShareCard::toChineseNumber(n), text);
        }
        QCOMPARE(QuoteShareCard::footerDate(kJune8), QStringLiteral("2025.06.08"));
        QCOMPARE(QuoteShareCard::verticalDate(kJune8), QStringLiteral("二〇二五 · 六月八"));
        // The middle dot and both spaces take a line each.
        QCOMPARE(QuoteShareCard::graphemes(QuoteShareCard::verticalDate(kJune8)).size(), 10);
    }

    void cutsInkTitlesAndAuthors_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<double>("size");
        QTest::newRow("4 units") << "百年孤独" << "百年孤独" << 22.0;
        QTest::newRow("6 units") << "追忆似水年华" << "追忆似水年华" << 19.0;
        QTest::newRow("8 units whole") << "钢铁是怎样炼成的" << "钢铁是怎样炼成的" << 16.5;
        // Over eight UTF-16 units the title is cut to seven and the ellipsis takes the eighth. The
        // next row has ten units, since each 𠀀 takes two; a cut at seven would split the first of
        // them, so six characters stay.
        QTest::newRow("9 units cut") << "钢铁是怎样炼成的呢" << "钢铁是怎样炼成…" << 16.5;
        // A cut never leaves half of a character outside the basic plane.
        QTest::newRow("surrogate pair at the cut") << QString::fromUtf8("一二三四五六𠀀𠀀") << QString::fromUtf8("一二三四五六…")
                                                   << 16.5;
    }
    void cutsInkTitlesAndAuthors()
    {
        QFETCH(QString, title);
        QFETCH(QString, shown);
        QFETCH(double, size);
        QCOMPARE(QuoteShareCard::inkTitle(title), shown);
        QCOMPARE(QuoteShareCard::inkTitleSize(title), size);
        // Authors have a limit of six units. This name has eight, so five stay and the ellipsis is
        // the sixth; the next name has exactly six and stays whole. These checks do not use the
        // data row and simply repeat with it.
        QCOMPARE(QuoteShareCard::inkAuthor(QStringLiteral("加西亚·马尔克斯")), QStringLiteral("加西亚·马…"));
        QCOMPARE(QuoteShareCard::inkAuthor(QStringLiteral("陀思妥耶夫斯")), QStringLiteral("陀思妥耶夫斯"));
        // The thumb and its skin tone are two code points and four UTF-16 units, but must stay one
        // piece, or the vertical text would break it over two lines.
        QCOMPARE(QuoteShareCard::graphemes(QString::fromUtf8("a 👍🏽字")), (QStringList{"a", " ", QString::fromUtf8("👍🏽"), "字"}));
    }

    void buildsTheCopiedText()
    {
        // The quote is trimmed and the title loses its note before they are joined.
        QCOMPARE(QuoteShareCard::copyText(QStringLiteral("  人生如逆旅 "), QStringLiteral("苏轼词集（插图本）"), QStringLiteral("苏轼"),
                                          QStringLiteral("临江仙"), kJune8),
                 QStringLiteral("人生如逆旅\n\n——《苏轼词集》苏轼\n临江仙 · 2025.06.08 · 摘自Wrenly"));
        // An empty author and a blank chapter vanish together with their separator, so the last
        // line starts with the date and not with a dot.
        QCOMPARE(QuoteShareCard::copyText(QStringLiteral("句"), QStringLiteral("书"), QString(), QStringLiteral(" "), kJune8),
                 QStringLiteral("句\n\n——《书》\n2025.06.08 · 摘自Wrenly"));
    }

    void templatesInTheirOrder()
    {
        const QuoteCardStyle style;
        QCOMPARE(style, (QuoteCardStyle{QuoteCardLayout::classic, QuoteCardFont::system, QuoteCardBgColor::paperWhite}));
        // Fields not named in the change keep their old value.
        QCOMPARE(style.copyWith({.font = QuoteCardFont::kai}),
                 (QuoteCardStyle{QuoteCardLayout::classic, QuoteCardFont::kai, QuoteCardBgColor::paperWhite}));
        QStringList labels;
        int dark = 0;
        for (int i = 0; i < kQuoteCardBgColorCount; ++i) {
            const QuoteBgConfig &config = QuoteBgConfig::of(QuoteCardBgColor(i));
            // Backgrounds travel to and from QML as integers, so the table must follow the enum's
            // order. A row in the wrong place fails here.
            QCOMPARE(int(config.bgColor), i);
            labels.append(config.label);
            // The flag adds 0 or 1, which makes the sum the number of dark backgrounds.
            dark += config.isDark;
        }
        QCOMPARE(labels, (QStringList{"素纸白", "暖米黄", "浅灰", "纯白", "玄墨黑", "豆绿", "烟蓝", "淡粉"}));
        QCOMPARE(dark, 1);
        QCOMPARE(QuoteBgConfig::of(QuoteCardBgColor::deepInk).background, QColor(0x151618));
        QCOMPARE(QuoteBgConfig::of(QuoteCardBgColor::mistBlue).accentColor, QColor(0x2C6D9E));
    }
};

class QuoteCardRenderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void rendersThreeImagePixelsPerPoint_data()
    {
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("background");
        QTest::newRow("classic on paper white") << 0 << int(QuoteCardBgColor::paperWhite);
        QTest::newRow("ink on deep ink") << 1 << int(QuoteCardBgColor::deepInk);
    }
    void rendersThreeImagePixelsPerPoint()
    {
        QFETCH(int, layout);
        QFETCH(int, background);
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
        view.setResizeMode(QQuickView::SizeViewToRootObject);
        // Far from both fills under test, so a spot where the window shows through cannot pass for
        // the card.
        view.setColor(Qt::magenta);
        // Initial properties are applied while the root object is created, so they have to be set
        // before the source.
        view.setInitialProperties({{QStringLiteral("quote"), QStringLiteral("人生如逆旅，我亦是行人。")},
                                   {QStringLiteral("bookTitle"), QStringLiteral("苏轼词集（插图本）")},
                                   {QStringLiteral("author"), QStringLiteral("苏轼")},
                                   {QStringLiteral("chapterTitle"), QStringLiteral("临江仙")},
                                   {QStringLiteral("date"), kJune8},
                                   {QStringLiteral("thoughts"), QStringList{QStringLiteral("想法一")}},
                                   {QStringLiteral("layout"), layout},
                                   {QStringLiteral("bgColor"), background}});
        view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Ai/features/quote/QuoteShareCard.qml")));
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(view.errors().isEmpty() ? QString() : view.errors().first().toString()));
        view.show();
        // The scene graph draws once the window is exposed; grabbing the card earlier could fail
        // or give no picture.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QQuickItem *card = view.rootObject();
        QCOMPARE(card->width(), 340.0);
        QVERIFY(card->height() > 200);

        const auto rendered = wrenly::testing::settle(renderQuoteCardPng(card));
        // The outcome is checked before its value is read, as a failed render has no image to
        // dereference.
        QVERIFY2(rendered.ok(), qPrintable(wrenly::testing::errorText(rendered)));
        const QByteArray png = *rendered.value;
        QVERIFY(png.startsWith("\x89PNG"));
        const QImage image = QImage::fromData(png, "PNG");
        // 340 points at three pixels each give 1020. The height can be fractional and is rounded
        // up: 400.4 points would be 1201.2 pixels and so 1202.
        QCOMPARE(image.width(), 1020);
        QCOMPARE(image.height(), qCeil(card->height() * 3));
        // The card's fill beside the text, its rounded corner not filled.
        const QColor expected = QuoteBgConfig::of(QuoteCardBgColor(background)).background;
        // Pixel 36 is 12 points in from the left edge, beside the text at half height. Two steps
        // of difference per channel are allowed for rounding in drawing.
        const QColor sampled = image.pixelColor(36, image.height() / 2);
        QVERIFY2(qAbs(sampled.red() - expected.red()) <= 2 && qAbs(sampled.green() - expected.green()) <= 2
                     && qAbs(sampled.blue() - expected.blue()) <= 2,
                 qPrintable(sampled.name()));
        // This pixel is less than one point from the corner, outside the rounding, so it must
        // differ from the fill.
        QVERIFY(image.pixelColor(1, 1) != expected);
    }
};

WRENLY_TEST(QuoteCardTest)
WRENLY_TEST(QuoteCardRenderTest)
#include "quote_card_test.moc"
