/*
 * Checks the plain functions that decide what the kit's screens show: server times, update offers,
 * campaign validity and choice, texts, icons and limits. Most cases are rows of a _data function,
 * which Qt Test feeds to the function of the same name; the fetched column names and types have to
 * match those added there. Apart from a nickname form no view model is built, and neither a server
 * nor a fixture is involved. Current times are passed in as arguments, so results do not depend on
 * the day the tests run.
 */
#include "test_registry.h"

#include "models/campaign_config.h"
#include "ui/screens/about_screen.h"
#include "ui/screens/account_info_screen.h"
#include "ui/screens/account_screen.h"
#include "ui/screens/account_startup_gate.h"
#include "ui/screens/campaign_center.h"
#include "ui/screens/campaign_sheets.h"
#include "ui/screens/feedback_screen.h"
#include "ui/screens/login_screen.h"
#include "ui/screens/update_prompt.h"
#include "utils/server_time.h"

#include <QTimeZone>

using namespace morvik;

namespace {

// The tests run with TZ=Asia/Shanghai (UTC+8).
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    // Expected values follow the zone of the process. At UTC+8, local(2025, 6, 1, 8, 30) is the
    // instant 00:30 UTC, which the rows with Z or an offset count on.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
}

// A campaign that runs through June 2025. Tests judge it at a moment inside that window and change
// just the field they are about.
CampaignConfig campaign(const QString &id, const QString &type, qint64 maxViews = 1)
{
    CampaignConfig config;
    config.id = id;
    config.type = type;
    config.startTime = QStringLiteral("2025-06-01 00:00:00");
    config.endTime = QStringLiteral("2025-06-30 23:59:59");
    config.maxViews = maxViews;
    return config;
}

// An offer with a link but no name, so the version text has to fall back to the code until a test
// sets one.
AppVersionConfig offer(qint64 code)
{
    AppVersionConfig version;
    version.code = code;
    version.marketUrl = QStringLiteral("https://example.com/download");
    return version;
}

} // namespace

// The rules behind the kit's screens, each as a table.
class KitScreenRulesTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Accepted forms vary in separator, precision and zone. Text without a zone is read as local
    // time, and text with one is converted to it.
    void serverTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        // An invalid date stands for "not parsed" in the expected column.
        const QDateTime none;
        QTest::newRow("space, local") << "2025-06-01 08:30:00" << local(2025, 6, 1, 8, 30);
        QTest::newRow("T, local") << "2025-06-01T08:30:00" << local(2025, 6, 1, 8, 30);
        QTest::newRow("minutes only") << "2025-06-01T08:30" << local(2025, 6, 1, 8, 30);
        QTest::newRow("date only") << "2025-06-01" << local(2025, 6, 1);
        QTest::newRow("Z") << "2025-06-01T00:30:00Z" << local(2025, 6, 1, 8, 30);
        // 10:30 at +10:00 is 00:30 UTC, which is 08:30 local. In the next row 00:30 at -01:00 is
        // 01:30 UTC, so 09:30 local.
        QTest::newRow("offset with colon") << "2025-06-01 10:30:00+10:00" << local(2025, 6, 1, 8, 30);
        QTest::newRow("offset without colon") << "2025-06-01T00:30:00-0100" << local(2025, 6, 1, 9, 30);
        QTest::newRow("offset hours only") << "2025-06-01T08:30:00+08" << local(2025, 6, 1, 8, 30);
        // Digits beyond milliseconds are cut off: .123456 gives 123 ms. Six digits are accepted
        // and seven are refused.
        QTest::newRow("six fraction digits") << "2025-06-01T08:30:00.123456" << local(2025, 6, 1, 8, 30, 0, 123);
        // The fraction is read as a decimal, so .5 means 500 ms and not 5.
        QTest::newRow("one fraction digit, Z") << "2025-06-01T00:30:00.5Z" << local(2025, 6, 1, 8, 30, 0, 500);
        QTest::newRow("blank around") << "  2025-06-01 08:30:00\t" << local(2025, 6, 1, 8, 30);
        QTest::newRow("seven fraction digits") << "2025-06-01T08:30:00.1234567" << none;
        QTest::newRow("empty fraction") << "2025-06-01T08:30:00." << none;
        QTest::newRow("two spaces") << "2025-06-01  08:30:00" << none;
        QTest::newRow("no such day") << "2025-02-30 08:30:00" << none;
        QTest::newRow("hour 24") << "2025-06-01 24:00:00" << none;
        QTest::newRow("offset too large") << "2025-06-01T08:30:00+15:00" << none;
        QTest::newRow("zone without time") << "2025-06-01Z" << none;
        // Unicode counts these as digits as well, so a parser that asks for any digit would let
        // them through.
        QTest::newRow("full-width digits") << "２０２５-06-01" << none;
        QTest::newRow("text after") << "2025-06-01T08:30:00Z tomorrow" << none;
        QTest::newRow("empty") << "" << none;
    }
    void serverTimes()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const std::optional<QDateTime> parsed = parseServerTime(text);
        // Compared first, so that a row expecting nothing cannot pass with a parsed value, and the
        // checks below run just when there is one.
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed) {
            QCOMPARE(parsed->toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
            // Comparing instants does not reveal the time spec, so it is checked separately: a
            // value left in UTC would have the same milliseconds but show the wrong hour.
            QCOMPARE(parsed->timeSpec(), Qt::LocalTime);
        }
    }

    // An offer needs a newer code, the enable flag, a link and a known own build. Once those hold,
    // the force flag or a minimum above the own build makes it forced.
    void updateDecision_data()
    {
        QTest::addColumn<int>("requestVersion");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<bool>("enable");
        QTest::addColumn<bool>("force");
        QTest::addColumn<qint64>("minSupported");
        QTest::addColumn<bool>("hasUrl");
        QTest::addColumn<int>("expected");
        const int none = int(UpdateOffer::None);
        const int optional = int(UpdateOffer::Optional);
        const int forced = int(UpdateOffer::Forced);
        QTest::newRow("same build") << 50 << qint64(50) << true << false << qint64(0) << true << none;
        QTest::newRow("disabled") << 50 << qint64(51) << false << false << qint64(0) << true << none;
        QTest::newRow("no link") << 50 << qint64(51) << true << false << qint64(0) << false << none;
        // A build of 0 means the own version is not known, and then even the force flag offers
        // nothing.
        QTest::newRow("unknown build") << 0 << qint64(51) << true << true << qint64(0) << true << none;
        QTest::newRow("newer") << 50 << qint64(51) << true << false << qint64(0) << true << optional;
        QTest::newRow("forced flag") << 50 << qint64(51) << true << true << qint64(0) << true << forced;
        // The minimum is the lowest build still supported: 50 is below 51 and is forced, while a
        // minimum of 50 in the next row leaves the update optional.
        QTest::newRow("below minimum") << 50 << qint64(51) << true << false << qint64(51) << true << forced;
        QTest::newRow("at minimum") << 50 << qint64(51) << true << false << qint64(50) << true << optional;
    }
    void updateDecision()
    {
        QFETCH(int, requestVersion);
        QFETCH(qint64, code);
        QFETCH(bool, enable);
        QFETCH(bool, force);
        QFETCH(qint64, minSupported);
        QFETCH(bool, hasUrl);
        QFETCH(int, expected);
        AppVersionConfig version = offer(code);
        version.enable = enable;
        version.forceUpdate = force;
        version.minSupportedCode = minSupported;
        if (!hasUrl) {
            version.marketUrl.clear();
        }
        QCOMPARE(int(decideUpdate(version, requestVersion)), expected);
        // With no version information at all there is nothing to offer, whatever the row says.
        QCOMPARE(decideUpdate(std::nullopt, requestVersion), UpdateOffer::None);
    }

    void versionTexts()
    {
        AppVersionConfig version = offer(51);
        QCOMPARE(updateVersionText(version), QStringLiteral("v51"));
        version.name = QStringLiteral("0.4.0");
        QCOMPARE(updateVersionText(version), QStringLiteral("v0.4.0"));
        // The key contains the code, so ignoring build 51 does not silence the offer of build 52.
        QCOMPARE(updateIgnoredKey(QStringLiteral("1023"), 51), QStringLiteral("morvik_account_update_ignored_51_1023"));

        QCOMPARE(aboutVersionText(QStringLiteral("1.2.0"), 12), QStringLiteral("Version 1.2.0 (12)"));
        // A build that is not positive is left out, and with the name missing too the whole text
        // is empty.
        QCOMPARE(aboutVersionText(QStringLiteral("1.2.0"), 0), QStringLiteral("Version 1.2.0"));
        QCOMPARE(aboutVersionText(QString(), 12), QStringLiteral("Version 12"));
        QCOMPARE(aboutVersionText(QString(), -1), QString());
    }

    // A leading marker, a bullet or a number with its separator, is removed along with the space
    // around the line, and lines left empty are dropped.
    void changelogLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("markers and blanks")
            << "1. 新增书架\n - 修复闪退\n\n   • 优化速度  \n2、同步更快"
            << QStringList{"新增书架", "修复闪退", "优化速度", "同步更快"};
        QTest::newRow("closing brackets") << "3) 甲\n4）乙\n·丙\n*丁" << QStringList{"甲", "乙", "丙", "丁"};
        QTest::newRow("marker alone is dropped") << "-\n12.\n•  " << QStringList{};
        QTest::newRow("Unicode spaces around") << "\u3000\u00A0- 全角空格\u3000" << QStringList{"全角空格"};
        // A number counts as a marker once a separator follows, even with no space after it. So
        // "2025 年" stays whole, while "3.5" loses "3." and begins with 5.
        QTest::newRow("a number that is text") << "2025 年版本\n3.5 倍速度" << QStringList{"2025 年版本", "5 倍速度"};
        QTest::newRow("full-width digits are no number") << "１. 保留" << QStringList{"１. 保留"};
        // One marker is removed per line; a second one belongs to the text.
        QTest::newRow("only the first marker") << "- - 两个" << QStringList{"- 两个"};
    }
    void changelogLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(normalizeChangelogLines(text), lines);
    }

    // Every row is judged at noon on 10 June 2025 with a limit of 3 views.
    void campaignValidity_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("flagged");
        QTest::addColumn<qint64>("exposures");
        QTest::addColumn<bool>("valid");
        const QString start = QStringLiteral("2025-06-01 00:00:00");
        const QString end = QStringLiteral("2025-06-30 00:00:00");
        QTest::newRow("running") << "c1" << start << end << false << qint64(0) << true;
        QTest::newRow("empty id") << "" << start << end << false << qint64(0) << false;
        // This id is refused by name even though the dates and counts are fine.
        QTest::newRow("id naming the ledger") << "ledger" << start << end << false << qint64(0) << false;
        QTest::newRow("start unparsable") << "c1" << "soon" << end << false << qint64(0) << false;
        QTest::newRow("end missing") << "c1" << start << "" << false << qint64(0) << false;
        QTest::newRow("not started") << "c1" << "2025-06-15 00:00:00" << end << false << qint64(0) << false;
        // The end is inclusive: a campaign ending at the very second of the check is still valid,
        // and one ending a second earlier is not.
        QTest::newRow("ends now") << "c1" << start << "2025-06-10 12:00:00" << false << qint64(0) << true;
        QTest::newRow("ended") << "c1" << start << "2025-06-10 11:59:59" << false << qint64(0) << false;
        QTest::newRow("acted on") << "c1" << start << end << true << qint64(0) << false;
        // Three views reach the limit of 3 and end the campaign for this user, while two leave one
        // more.
        QTest::newRow("shown enough") << "c1" << start << end << false << qint64(3) << false;
        QTest::newRow("shown less") << "c1" << start << end << false << qint64(2) << true;
    }
    void campaignValidity()
    {
        QFETCH(QString, id);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(bool, flagged);
        QFETCH(qint64, exposures);
        QFETCH(bool, valid);
        CampaignConfig config = campaign(id, QStringLiteral("promo"), 3);
        config.startTime = start;
        config.endTime = end;
        QCOMPARE(isCampaignValid(config, local(2025, 6, 10, 12), flagged, exposures), valid);
    }

    void campaignChoice()
    {
        const CampaignConfig other = campaign(QStringLiteral("o"), QStringLiteral("banner"));
        const CampaignConfig promo = campaign(QStringLiteral("p"), QStringLiteral("promo"));
        const CampaignConfig promo2 = campaign(QStringLiteral("p2"), QStringLiteral("promo"));
        const CampaignConfig notice = campaign(QStringLiteral("n"), QStringLiteral("notice"));

        // The banner comes first in the list, yet a promo is preferred, and among promos list
        // order decides, so p2 wins over p.
        CampaignChoice both = chooseCampaigns({other, notice, promo2, promo});
        QCOMPARE(both.prompt->id, QStringLiteral("p2"));
        QVERIFY(!both.notice); // a notice waits for a start without a prompt

        CampaignChoice onlyNotice = chooseCampaigns({other, notice});
        QVERIFY(!onlyNotice.prompt);
        QCOMPARE(onlyNotice.notice->id, QStringLiteral("n"));

        // With neither a promo nor a notice, the first campaign of another type becomes the
        // prompt, so an unfamiliar type is still shown.
        CampaignChoice neither = chooseCampaigns({other, campaign(QStringLiteral("o2"), QString())});
        QCOMPARE(neither.prompt->id, QStringLiteral("o"));
        QVERIFY(!neither.notice);
        // An empty list must give an empty choice rather than fail.
        QVERIFY(!chooseCampaigns({}).prompt);
    }

    // Below 48 hours the time left is given in hours, rounded up and never below 1: 30 minutes
    // read as 1 hour, 47:59 as 48. From 48 hours on the end date is shown, here 10 June plus two
    // days.
    void campaignEndTexts_data()
    {
        QTest::addColumn<qint64>("minutesLeft");
        QTest::addColumn<QString>("text");
        QTest::newRow("now") << qint64(0) << "剩 1 小时";
        QTest::newRow("30 minutes") << qint64(30) << "剩 1 小时";
        QTest::newRow("47 h 59 min") << qint64(47 * 60 + 59) << "剩 48 小时";
        QTest::newRow("48 h") << qint64(48 * 60) << "6 月 12 日截止";
    }
    void campaignEndTexts()
    {
        QFETCH(qint64, minutesLeft);
        QFETCH(QString, text);
        const QDateTime now = local(2025, 6, 10, 9, 0);
        QCOMPARE(campaignEndText(now.addSecs(minutesLeft * 60), now), text);
        OrderedJson entry = {{"endTime", "2025-06-10 09:00:00"}};
        QVERIFY(isCampaignRunning(entry, now));
        // The end is inclusive to the millisecond: the campaign runs at 09:00:00.000 and no longer
        // at 09:00:00.001.
        QVERIFY(!isCampaignRunning(entry, now.addMSecs(1)));
        // An entry without an end time does not count as running.
        QVERIFY(!isCampaignRunning(OrderedJson::object(), now));
    }

    // Title and description are both searched for keywords, and the order of the rules decides
    // when more than one matches.
    void highlightIcons_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("desc");
        QTest::addColumn<QString>("icon");
        QTest::newRow("sync") << "WebDAV 同步" << "" << "cloud_done";
        // The title matches the AI rule and the description the sync rule; sync is tested first,
        // so it wins although it stands in the second text.
        QTest::newRow("sync wins over AI") << "AI 总结" << "多端同步" << "cloud_done";
        // "paid" and "email" both contain a lower-case "ai", which must not count as AI. With no
        // other match the star is the default.
        QTest::newRow("lower-case ai") << "paid plan" << "email" << "star";
        QTest::newRow("summary") << "读完自动总结" << "anything" << "sparkles";
        QTest::newRow("encryption in desc") << "隐私" << "端到端加密" << "lock";
        QTest::newRow("pro") << "PRO 会员" << "" << "premium";
        QTest::newRow("fast") << "快" << "" << "speed";
        QTest::newRow("official") << "官方出品" << "" << "verified";
    }
    void highlightIcons()
    {
        QFETCH(QString, title);
        QFETCH(QString, desc);
        QFETCH(QString, icon);
        QCOMPARE(matchIconForHighlight(title, desc), icon);
    }

    void detailSheetHeight()
    {
        // 600 lies between the bounds and gives 88 percent, 528. At 400 that share would be 352,
        // so the lower bound of 420 applies; at 1200 it would be 1056, so it is capped at 720.
        QCOMPARE(campaignDetailMaxHeight(400), 420.0);
        QCOMPARE(campaignDetailMaxHeight(600), 528.0);
        QCOMPARE(campaignDetailMaxHeight(1200), 720.0);
    }

    // The nickname goes before the e-mail, the letter is upper-cased, and with neither there is a
    // fixed M.
    void accountLetters_data()
    {
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("letter");
        QTest::newRow("nickname") << "alice" << "b@x.com" << "A";
        QTest::newRow("e-mail") << "" << "bob@x.com" << "B";
        QTest::newRow("Chinese") << "阿文" << "" << "阿";
        // This emoji takes two UTF-16 units. Taking the first QChar alone would yield half a
        // character.
        QTest::newRow("outside the basic plane") << "😀ok" << "" << "😀";
        QTest::newRow("nothing") << "" << "" << "M";
    }
    void accountLetters()
    {
        QFETCH(QString, nickname);
        QFETCH(QString, email);
        QFETCH(QString, letter);
        QCOMPARE(accountLetter(nickname, email), letter);
    }

    void registrationDates()
    {
        // A time of 0 means the date is not known, so a dash is shown instead of 1970.
        QCOMPARE(registrationDate(0), QStringLiteral("-"));
        // 2024-03-06 20:00 UTC is already the 7th in UTC+8.
        QCOMPARE(registrationDate(QDateTime(QDate(2024, 3, 6), QTime(20, 0), Qt::UTC).toMSecsSinceEpoch()),
                 QStringLiteral("2024-03-07"));
    }

    // The nickname holds at most 20 UTF-16 units, as its counter shows; an
    // emoji is never cut in half.
    void nicknameLimit()
    {
        NicknameForm form;
        form.setText(QString(21, QLatin1Char('a')));
        QCOMPARE(form.text().size(), 20);
        QCOMPARE(form.counter(), QStringLiteral("20/20"));
        // 19 letters and an emoji of two units make 21. A cut at 20 would fall inside the emoji,
        // so it is dropped whole and 19 units remain.
        form.setText(QString(19, QLatin1Char('a')) + QStringLiteral("😀"));
        QCOMPARE(form.text(), QString(19, QLatin1Char('a')));
        // Spaces are accepted while typing, but a name of nothing else cannot be saved.
        form.setText(QStringLiteral("   "));
        QVERIFY(!form.canSave());
        form.setText(QStringLiteral(" 文 "));
        QVERIFY(form.canSave());
    }

    // Numbers and numeric text are both accepted, with the fraction cut off rather than rounded:
    // 3.9 gives 3. What cannot be read as a number gives -1.
    void emailStatusValues_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("value");
        QTest::newRow("integer") << QByteArray(R"({"value":2})") << qint64(2);
        QTest::newRow("float") << QByteArray(R"({"value":3.9})") << qint64(3);
        QTest::newRow("text") << QByteArray(R"({"value":" 3 "})") << qint64(3);
        QTest::newRow("text float") << QByteArray(R"({"value":"2.5"})") << qint64(2);
        QTest::newRow("word") << QByteArray(R"({"value":"yes"})") << qint64(-1);
        QTest::newRow("absent") << QByteArray(R"({})") << qint64(-1);
        // A boolean is not converted, so true does not pass for status 1.
        QTest::newRow("boolean") << QByteArray(R"({"value":true})") << qint64(-1);
    }
    void emailStatusValues()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, value);
        // The parse result is dereferenced unchecked, so each row has to be valid JSON.
        QCOMPARE(emailStatusValue(*parseJson(json)), value);
    }

    void screenshotNamesAndTypes_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mime");
        QTest::newRow("upper-case png") << "/home/u/Shot.PNG" << "Shot.PNG" << "image/png";
        QTest::newRow("webp") << "/tmp/a.b.webp" << "a.b.webp" << "image/webp";
        QTest::newRow("jpeg") << "/tmp/photo.jpeg" << "photo.jpeg" << "image/jpeg";
        QTest::newRow("no dot") << "/tmp/screenshot_1" << "screenshot.jpg" << "image/jpeg";
    }
    void screenshotNamesAndTypes()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, mime);
        QCOMPARE(feedbackImageName(path), name);
        // The type is derived from the name already replaced, which is how a file without an
        // extension ends up as image/jpeg.
        QCOMPARE(feedbackImageMime(feedbackImageName(path)), mime);
    }

    void feedbackTexts()
    {
        // The subject is the app name followed by fixed text, percent-encoded as UTF-8; the body
        // goes through the same encoding.
        QCOMPARE(feedbackMailto(QStringLiteral("me@x.com"), QStringLiteral("Wrenly")),
                 QStringLiteral("mailto:me@x.com?subject=Wrenly%E6%84%8F%E8%A7%81%E5%8F%8D%E9%A6%88&body=")
                     + QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("请详细描述你的问题或建议，我会尽快回复。"))));
        // A bare ampersand would end the subject and begin a new field, so it must not appear as
        // it is.
        QVERIFY(!feedbackMailto(QStringLiteral("me@x.com"), QStringLiteral("A&B")).contains(QStringLiteral("A&B")));
        QCOMPARE(feedbackTime(0), QString());
        QCOMPARE(feedbackTime(local(2026, 3, 5, 9, 7).toMSecsSinceEpoch()), QStringLiteral("2026-03-05 09:07"));
    }

    void recommendedIcons()
    {
        QVERIFY(isWebIcon(QStringLiteral("https://x/i.png")));
        QVERIFY(isWebIcon(QStringLiteral("http://x/i.png")));
        QVERIFY(!isWebIcon(QStringLiteral("file:///etc/passwd")));
        QVERIFY(!isWebIcon(QStringLiteral("assets/icon.png")));
        // The scheme is compared case-sensitively, so an icon address in capitals is not treated
        // as a web icon.
        QVERIFY(!isWebIcon(QStringLiteral("HTTPS://x/i.png")));
    }
};

WRENLY_TEST(KitScreenRulesTest)
#include "kit_screen_rules_test.moc"
