/*
 * Feeds one raw JSON selection message to a handler that has seen no message before, and checks
 * that the selection it then holds carries the straight type and the red colour.
 */
#include "test_registry.h"

#include "features/reader/reader_page_message_handler.h"
#include "platform/fake_clock.h"

#include <QTemporaryDir>

using namespace wren;

// Small wrong values of the reader, each the fault it once had.
class ReaderHardeningTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstSelectionOffersTheDefaultStyle()
    {
        QTemporaryDir dir;
        morvik::FakeClock clock;
        ReaderPageMessageHandler handler(QStringLiteral("1700"), ReaderBookCache(dir.path(), QStringLiteral("1700")), clock);
        const char *message = R"j({"type":"selection","sessionId":"A","revision":1,"text":"一段文字",)j"
                              R"j("cfiRange":"epubcfi(/6/2)","rect":{"left":1,"top":2,"width":3,"height":4}})j";
        handler.handleMessage(QString::fromUtf8(message));
        // QVERIFY leaves the test when there is no selection, so the two lines below never
        // dereference an empty one.
        QVERIFY(handler.selection());
        QCOMPARE(handler.selection()->highlightType, HighlightType::straight);
        QCOMPARE(handler.selection()->highlightColor, HighlightColor::red);
    }
};

WRENLY_TEST(ReaderHardeningTest)
#include "reader_hardening_test.moc"
