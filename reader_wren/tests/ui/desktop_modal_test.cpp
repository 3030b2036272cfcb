#include "test_registry.h"

#include "features/desktop/desktop_modal.h"
#include "ui/host/fake_ui_host.h"

using namespace wren;

class DesktopModalTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cardSizeClamps_data()
    {
        QTest::addColumn<QSizeF>("requested");
        QTest::addColumn<QSizeF>("window");
        QTest::addColumn<QSizeF>("card");
        QTest::newRow("small window") << QSizeF(880, 640) << QSizeF(800, 600) << QSizeF(752, 528);
        QTest::newRow("large window") << QSizeF(880, 640) << QSizeF(2000, 1200) << QSizeF(880, 640);
        QTest::newRow("caps bind") << QSizeF(1200, 1000) << QSizeF(2000, 1200) << QSizeF(980, 860);
        QTest::newRow("small request") << QSizeF(300, 300) << QSizeF(1280, 820) << QSizeF(360, 360);
        QTest::newRow("narrow window overflows") << QSizeF(880, 640) << QSizeF(380, 300) << QSizeF(360, 360);
    }
    void cardSizeClamps()
    {
        QFETCH(QSizeF, requested);
        QFETCH(QSizeF, window);
        QFETCH(QSizeF, card);
        QCOMPARE(desktopModalCardSize(requested, window), card);
    }

    void opensTheFrameAroundThePage()
    {
        morvik::FakeUiHost host;
        host.answer(QStringLiteral("DesktopModalFrame"), QVariant(QStringLiteral("done")));
        DesktopModalOptions options;
        options.page = QUrl(QStringLiteral("qrc:/Page.qml"));
        options.pageProperties = {{QStringLiteral("bookId"), QStringLiteral("b1")}};
        options.title = QStringLiteral("书摘分享");
        options.width = 500;
        options.height = 640;
        options.surfaceColor = QColor(0xF7, 0xF7, 0xF8);
        QCOMPARE(QCoro::waitFor(showDesktopModal(host, options)), std::optional<QVariant>(QStringLiteral("done")));
        const QVariantMap shown = host.shown.first().properties;
        QCOMPARE(shown.value(QStringLiteral("page")).toString(), options.page.toString());
        QCOMPARE(shown.value(QStringLiteral("pageProperties")).toMap(), options.pageProperties);
        QCOMPARE(shown.value(QStringLiteral("title")).toString(), QStringLiteral("书摘分享"));
        QCOMPARE(shown.value(QStringLiteral("surfaceColor")).value<QColor>(), QColor(0xF7, 0xF7, 0xF8));
        // Without a colour the frame picks one by brightness; closed, it answers nothing.
        options.surfaceColor.reset();
        host.answer(QStringLiteral("DesktopModalFrame"), std::nullopt);
        QCOMPARE(QCoro::waitFor(showDesktopModal(host, options)), std::nullopt);
        QVERIFY(!host.shown.last().properties.contains(QStringLiteral("surfaceColor")));
    }
};

WRENLY_TEST(DesktopModalTest)
#include "desktop_modal_test.moc"
