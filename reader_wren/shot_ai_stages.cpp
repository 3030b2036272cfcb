/*
 * Stages the AI settings, AI query and quote card sheets with fixed sample content. The query shot
 * points the app's AI settings at a local ShotAiEndpoint and then opens the sheet, so the answer
 * arrives through the ordinary network path. The quote shot opens its sheet first and, when the
 * template panel is wanted, reaches the sheet's view model a moment later through the item tree.
 */
#include "shot_ai_stages.h"

#include "shot_ai_endpoint.h"
#include "shot_director.h"

#include "features/ai/ai_settings_sheet.h"
#include "features/ai/reader_query_sheet.h"
#include "features/quote/quote_share_sheet.h"
#include "features/settings/services/settings_controller.h"
#include "ui/screen_services.h"
#include "utils/detached_task.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

namespace wren {

namespace {

const QString kAiStagesLogTag = QStringLiteral("Shots");

// Searches the top-level windows in turn and returns the first item with that object name, or
// null. Windows that are not Qt Quick windows are passed over.
QQuickItem *findShown(const QString &name)
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (auto *quick = qobject_cast<QQuickWindow *>(window)) {
            if (auto *item = quick->contentItem()->findChild<QQuickItem *>(name)) {
                return item;
            }
        }
    }
    return nullptr;
}

QuoteShareInputs demoQuote(const Book &book)
{
    QuoteShareInputs inputs;
    inputs.quote = QStringLiteral("宁守浑噩而黜聪明，留些正气还天地；宁谢纷华而甘淡泊，遗个清名在乾坤。");
    inputs.bookTitle = book.title + QStringLiteral("（插图本）");
    // Demo books may lack an author; the card then gets a fixed one, so its author line is not
    // empty.
    inputs.author = book.author.isEmpty() ? QStringLiteral("洪应明") : book.author;
    inputs.chapterTitle = QStringLiteral("修省");
    inputs.date = QDateTime(QDate(2025, 6, 8), QTime(21, 30));
    inputs.thoughts = {QStringLiteral("守拙未必是笨，是知道什么该放下。")};
    return inputs;
}

} // namespace

void stageAiSettingsShot(ShotStage &stage)
{
    stage.open(showAiSettingsSheet(stage.ui(), *ScreenServices::instance()->settings()));
}

void stageAiQueryShot(ShotStage &stage)
{
    // Static, because the sheet sends its request after this function has returned and the server
    // must still be listening then. Later calls reuse the same server and port. The last piece
    // carries the suggestions block, two questions parted by a bar between its start and end
    // marks.
    static ShotAiEndpoint endpoint({"【出处】明·洪应明《菜根谭》。\n\n", "【白话释义】宁可守着质朴，",
                                    "也不卖弄聪明，给天地留一点正气；", "宁可谢绝繁华，甘于淡泊，",
                                    "也要在世间留下清白的名声。\n\n",
                                    "【简要赏析】以两组对照写取舍：质朴与机巧、淡泊与纷华。",
                                    "\n<<<SUGGESTIONS>>>“黜聪明”何意|作者生平如何<<<END>>>"});
    SettingsController &settings = *ScreenServices::instance()->settings();
    morvik::runDetached(settings.setAiConfig(QStringLiteral("sk-shot-demo"), endpoint.baseUrl().toString(),
                                             QStringLiteral("deepseek-flash")),
                        kAiStagesLogTag);
    ReaderQueryInputs inputs;
    inputs.text = QStringLiteral("宁守浑噩而黜聪明，留些正气还天地");
    inputs.bookTitle = stage.book().title;
    inputs.chapterTitle = QStringLiteral("修省");
    // A changed thread is dropped, so this sheet's conversation is not stored through the
    // callback.
    inputs.onThreadChanged = [](AiThread) -> QCoro::Task<> { co_return; };
    inputs.background = QColor(0xF6, 0xF1, 0xE5);
    inputs.foreground = QColor(0x2C, 0x28, 0x22);
    stage.open(showReaderQuerySheet(stage.ui(), settings, inputs));
}

void stageQuoteShareShot(ShotStage &stage, bool templatePanel)
{
    stage.open(showQuoteShareSheet(stage.ui(), demoQuote(stage.book())));
    if (!templatePanel) {
        return;
    }
    // The sheet's item does not exist right after open(), so the lookup waits 100 ms. If the
    // screen or its view model is still missing, the shot shows the default card. The panel is
    // opened before the layout, font and background are picked.
    QTimer::singleShot(100, [] {
        QQuickItem *screen = findShown(QStringLiteral("quote_screen"));
        auto *model = screen ? qobject_cast<QuoteShareViewModel *>(screen->property("viewModel").value<QObject *>()) : nullptr;
        if (model) {
            model->openTemplatePanel();
            model->pickLayout(int(QuoteCardLayout::inkWhite));
            model->pickFont(int(QuoteCardFont::kai));
            model->pickBackground(int(QuoteCardBgColor::deepInk));
        }
    });
}

} // namespace wren
