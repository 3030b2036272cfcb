/*
 * Drives the quote sheet's view model without QML, with a save dialog, a share recorder and a card
 * renderer that the tests control. A save renders the card, asks for a path, writes the bytes,
 * then records the share, shows a snack bar and asks to close. The fakes leave their traces in
 * members of the test class, which init clears because one object runs all the tests. Tests that
 * look into the middle of a save hold the dialog first and release it through its gate.
 */
#include "test_gate.h"
#include "test_registry.h"

#include "features/library/share_service.h"
#include "features/quote/quote_share_sheet.h"

#include "platform/fake_clock.h"
#include "ui/host/fake_ui_host.h"

#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace wren;

namespace {

using Gate = wren::testing::TestGate;

class FakeSaveDialog final : public SaveFileDialog
{
public:
    QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString suggestedName) override
    {
        // Noted before the wait, so a test can see that the dialog was asked while it is still
        // held. From then on the coroutine is waiting, and the gate's signal cannot be missed.
        asked.append(title + QLatin1Char('|') + suggestedName);
        if (held) {
            co_await qCoro(&gate, &Gate::opened);
        }
        // A copy: GCC 12 moves from a member named in co_return.
        const std::optional<QString> chosen = answer;
        co_return chosen;
    }

    QStringList asked;
    // Left empty, it stands for a dialog the reader cancelled.
    std::optional<QString> answer;
    bool held = false;
    Gate gate;
};

} // namespace

class QuoteShareSheetTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QuoteShareViewModel> makeSheet(QStringList thoughts = {})
    {
        QuoteShareInputs inputs;
        inputs.quote = QStringLiteral("  人生如逆旅 ");
        inputs.bookTitle = QStringLiteral("苏轼词集（插图本）");
        inputs.author = QStringLiteral("苏轼");
        inputs.chapterTitle = QStringLiteral("临江仙");
        inputs.date = QDateTime(QDate(2025, 6, 8), QTime(9, 0));
        inputs.thoughts = std::move(thoughts);
        QuoteShareViewModel::Services services{m_ui, m_clock, &m_dialog, {}, {}};
        // This coroutine ends without suspending, so the captured pointer is used while the lambda
        // still exists.
        services.recordShare = [this](QString channel) -> QCoro::Task<> {
            m_recorded.append(channel);
            co_return;
        };
        // The item is ignored, which is why the tests can save with a null card.
        services.renderCard = [this](QPointer<QQuickItem>) -> QCoro::Task<QByteArray> {
            ++m_renders;
            if (m_renderFails) {
                // Thrown inside a coroutine, this reaches the sheet where it awaits the render.
                throw std::runtime_error("无法截取书摘卡片画面");
            }
            co_return QByteArrayLiteral("\x89PNG-bytes");
        };
        return std::make_unique<QuoteShareViewModel>(std::move(services), std::move(inputs));
    }

private Q_SLOTS:
    void init()
    {
        m_recorded.clear();
        m_renders = 0;
        m_renderFails = false;
        m_dialog.asked.clear();
        m_dialog.answer.reset();
        m_dialog.held = false;
        m_ui.snackBars.clear();
    }

    void templatePanelCommitsOrDropsItsDraft()
    {
        auto sheet = makeSheet();
        QCOMPARE(sheet->committedStyle(), QuoteCardStyle());
        sheet->openTemplatePanel();
        sheet->pickBackground(int(QuoteCardBgColor::deepInk));
        sheet->pickFont(int(QuoteCardFont::kai));
        QCOMPARE(sheet->bgColor(), int(QuoteCardBgColor::deepInk));
        // With the panel open, Escape closes the panel and drops the draft, and the sheet itself
        // stays. It returns true because the key was used.
        QVERIFY(sheet->handleEscape());
        QVERIFY(!sheet->templatePanelOpen());
        QCOMPARE(sheet->committedStyle(), QuoteCardStyle());
        QCOMPARE(sheet->bgColor(), int(QuoteCardBgColor::paperWhite));

        sheet->openTemplatePanel();
        // The dropped ink background must not come back: a new draft starts from the committed
        // style.
        QCOMPARE(sheet->bgColor(), int(QuoteCardBgColor::paperWhite));
        sheet->pickLayout(int(QuoteCardLayout::inkWhite));
        sheet->pickBackground(int(QuoteCardBgColor::deepInk));
        sheet->closeTemplatePanel(true);
        QCOMPARE(sheet->committedStyle(),
                 (QuoteCardStyle{QuoteCardLayout::inkWhite, QuoteCardFont::system, QuoteCardBgColor::deepInk}));
        // The panel reopens on the committed style; a new sheet starts from the default.
        sheet->openTemplatePanel();
        QCOMPARE(sheet->layout(), int(QuoteCardLayout::inkWhite));
        QCOMPARE(makeSheet()->committedStyle(), QuoteCardStyle());

        QSignalSpy closing(sheet.get(), &QuoteShareViewModel::closeRequested);
        sheet->closeTemplatePanel(false);
        // With the panel closed, the same key now asks to close the sheet. The spy was set up
        // after the first Escape, so one signal is expected.
        QVERIFY(sheet->handleEscape());
        QCOMPARE(closing.size(), 1);
    }

    void thoughtsAreOptionalOnTheCardAndNeverCopied()
    {
        auto sheet = makeSheet({QStringLiteral("想法一"), QStringLiteral("想法二")});
        QVERIFY(sheet->hasThoughts());
        QCOMPARE(sheet->shownThoughts().size(), 2);
        sheet->toggleThoughts();
        QVERIFY(sheet->shownThoughts().isEmpty());
        sheet->copyText();
        // The thoughts are missing from the text because copying leaves them out, not because they
        // were toggled off; the copied text has no place for them.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("人生如逆旅\n\n——《苏轼词集》苏轼\n临江仙 · 2025.06.08 · 摘自Wrenly"));
        QCOMPARE(sheet->inlineHint(), QStringLiteral("已复制书摘文本"));
        // The recorder is a coroutine, so its entry is waited for instead of read at once.
        QTRY_COMPARE(m_recorded, QStringList{"copy_text"});
        QVERIFY(!makeSheet()->hasThoughts());
    }

    void savesThroughTheDialogOnce()
    {
        QTemporaryDir dir;
        auto sheet = makeSheet();
        QSignalSpy closing(sheet.get(), &QuoteShareViewModel::closeRequested);
        m_dialog.held = true;
        m_dialog.answer = dir.filePath(QStringLiteral("card.png"));
        sheet->saveImage(nullptr);
        // While the first save waits in the dialog, a second save and a copy must do nothing. One
        // render, one dialog and a single recorded channel prove it further down.
        sheet->saveImage(nullptr);
        sheet->copyText();
        QTRY_COMPARE(m_dialog.asked.size(), 1);
        QVERIFY(sheet->exporting());
        // Escape is refused during an export, so the sheet stays until the save has ended.
        QVERIFY(!sheet->handleEscape());
        QCOMPARE(m_renders, 1);
        // The suggested name carries the clock's milliseconds. Reading them again here works as
        // long as the fake clock stands still during the save.
        QCOMPARE(m_dialog.asked.first(), QStringLiteral("保存书摘图片|书摘_%1.png").arg(m_clock.nowMs()));
        // Emitted after the dialog is known to be waiting; a signal sent earlier would be lost and
        // the save would hang.
        Q_EMIT m_dialog.gate.opened();
        QTRY_VERIFY(!sheet->exporting());
        QFile saved(*m_dialog.answer);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArrayLiteral("\x89PNG-bytes"));
        QCOMPARE(closing.size(), 1);
        QTRY_COMPARE(m_recorded, QStringList{"save_image"});
        QCOMPARE(m_ui.snackBars.last().text, QStringLiteral("已保存书摘图片到 ") + *m_dialog.answer);
        QCOMPARE(m_ui.snackBars.last().duration, std::chrono::milliseconds(2000));
    }

    void cancelledOrFailedSavesKeepTheSheetOpen()
    {
        auto sheet = makeSheet();
        QSignalSpy closing(sheet.get(), &QuoteShareViewModel::closeRequested);
        sheet->saveImage(nullptr);
        QTRY_VERIFY(!sheet->exporting());
        QCOMPARE(m_dialog.asked.size(), 1);
        // Cancelling is no error, so there is no hint, no record and no snack bar.
        QVERIFY(sheet->inlineHint().isEmpty() && m_recorded.isEmpty() && m_ui.snackBars.isEmpty());

        m_renderFails = true;
        sheet->saveImage(nullptr);
        QTRY_COMPARE(sheet->inlineHint(), QStringLiteral("保存遇到问题，请重试"));
        QVERIFY(!sheet->exporting());

        m_renderFails = false;
        // This time the render succeeds and the write fails, as the folder does not exist. Both
        // failures give the same hint.
        m_dialog.answer = QStringLiteral("/nonexistent-folder/card.png");
        sheet->saveImage(nullptr);
        QTRY_VERIFY(!sheet->exporting());
        QCOMPARE(sheet->inlineHint(), QStringLiteral("保存遇到问题，请重试"));
        // Counted over all three attempts: the cancelled one, the failed render and the failed
        // write.
        QCOMPARE(closing.size(), 0);
        QVERIFY(m_recorded.isEmpty());
    }

    void aSheetClosedDuringASaveStillWritesTheFileButSaysNothing()
    {
        QTemporaryDir dir;
        auto sheet = makeSheet();
        m_dialog.held = true;
        m_dialog.answer = dir.filePath(QStringLiteral("late.png"));
        sheet->saveImage(nullptr);
        QTRY_COMPARE(m_dialog.asked.size(), 1);
        sheet->close();
        // Destroys the view model while its save is suspended in the dialog. The rest of the save
        // must therefore not touch the sheet, yet still has to write the bytes.
        sheet.reset();
        Q_EMIT m_dialog.gate.opened();
        QTRY_VERIFY(QFile::exists(*m_dialog.answer));
        // An absence cannot be waited for, so late steps get a short time to show themselves
        // before the check.
        QTest::qWait(20);
        QVERIFY(m_recorded.isEmpty() && m_ui.snackBars.isEmpty());
    }

private:
    // The sheets hold on to these fakes, and a save can outlive its sheet, so they belong to the
    // test object and not to a single test.
    morvik::FakeUiHost m_ui;
    morvik::FakeClock m_clock;
    FakeSaveDialog m_dialog;
    QStringList m_recorded;
    int m_renders = 0;
    bool m_renderFails = false;
};

WRENLY_TEST(QuoteShareSheetTest)
#include "quote_share_sheet_test.moc"
