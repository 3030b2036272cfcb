/*
 * Runs the quote share sheet. The view model keeps a committed style and a draft, and the preview
 * reads the draft while the template panel is open. Saving renders the card to PNG bytes, obtains
 * a path, writes the file and then records the share; one exporting flag keeps saves and text
 * copies from overlapping. The awaits in that chain can outlast the sheet, so the model is checked
 * again before it is touched. The function that opens the sheet owns the model until the modal
 * ends, then marks it closed before deferring its deletion.
 */
#include "quote_share_sheet.h"

#include "quote_share_card.h"

#include "core/database/app_database.h"
#include "features/activities/user_activity_repository.h"
#include "features/desktop/desktop_modal.h"
#include "features/library/desktop_file_dialogs.h"
#include "platform/clock.h"
#include "ui/host/ui_host.h"
#include "utils/detached_task.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QSaveFile>
#include <QtMath>

#include <stdexcept>

namespace wren {

namespace {
const QString kQuoteShareSheetTag = QStringLiteral("QuoteShareSheet");
constexpr qreal kPixelRatio = 3.0;

// Both parameters are taken by value, so the coroutine frame keeps its own copies while the record
// is written detached from the caller.
QCoro::Task<> recordInTrail(QuoteShareInputs inputs, QString channel)
{
    UserActivityRepository activities(sharedDatabase());
    co_await activities.recordQuoteShared(inputs.author, inputs.bookTitle, channel, inputs.chapterTitle, inputs.quote);
}
} // namespace

QCoro::Task<QByteArray> renderQuoteCardPng(QPointer<QQuickItem> card)
{
    if (!card || !card->window() || card->width() <= 0 || card->height() <= 0) {
        throw std::runtime_error("无法截取书摘卡片画面");
    }
    // Sizes round up so that a fractional edge is not cut off: a width of 400.5 gives 1201.5 and
    // thus 1202 image pixels.
    const QSize size(qCeil(card->width() * kPixelRatio), qCeil(card->height() * kPixelRatio));
    const QSharedPointer<QQuickItemGrabResult> grab = card->grabToImage(size);
    if (!grab) {
        throw std::runtime_error("无法截取书摘卡片画面");
    }
    // The image exists only once ready has fired. The shared pointer keeps the grab alive during
    // the wait, and the card, which may vanish meanwhile, is not used afterwards.
    co_await qCoro(grab.data(), &QQuickItemGrabResult::ready);
    const QImage image = grab->image();
    // Encoded in memory: no image of the reader's passage is left in a shared folder.
    QByteArray png;
    QBuffer buffer(&png);
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || png.isEmpty()) {
        throw std::runtime_error("生成图片数据失败");
    }
    co_return png;
}

QuoteShareViewModel::QuoteShareViewModel(Services services, QuoteShareInputs inputs, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_inputs(std::move(inputs))
    , m_draftStyle(m_style)
{
    m_hintTimer.setSingleShot(true);
    connect(&m_hintTimer, &QTimer::timeout, this, [this] {
        m_inlineHint.clear();
        Q_EMIT changed();
    });
}

void QuoteShareViewModel::openTemplatePanel()
{
    // Starting from the committed style keeps the preview unchanged as the panel opens.
    m_draftStyle = m_style;
    m_templatePanelOpen = true;
    Q_EMIT changed();
}

void QuoteShareViewModel::closeTemplatePanel(bool commit)
{
    if (commit) {
        m_style = m_draftStyle;
    } else {
        m_draftStyle = m_style;
    }
    m_templatePanelOpen = false;
    Q_EMIT changed();
}

void QuoteShareViewModel::pickLayout(int layout)
{
    // Only the draft changes; the committed style waits for closeTemplatePanel(true). The clamp
    // bounds the number before the enum cast: 7 becomes 2, -1 becomes 0.
    m_draftStyle = m_draftStyle.copyWith({.layout = QuoteCardLayout(std::clamp(layout, 0, 2))});
    Q_EMIT changed();
}

void QuoteShareViewModel::pickFont(int font)
{
    m_draftStyle = m_draftStyle.copyWith({.font = QuoteCardFont(std::clamp(font, 0, 2))});
    Q_EMIT changed();
}

void QuoteShareViewModel::pickBackground(int bgColor)
{
    m_draftStyle = m_draftStyle.copyWith({.bgColor = QuoteCardBgColor(std::clamp(bgColor, 0, kQuoteCardBgColorCount - 1))});
    Q_EMIT changed();
}

void QuoteShareViewModel::toggleThoughts()
{
    m_includeThoughts = !m_includeThoughts;
    Q_EMIT changed();
}

bool QuoteShareViewModel::handleEscape()
{
    if (m_exporting) {
        return false;
    }
    if (m_templatePanelOpen) {
        closeTemplatePanel(false);
        return true;
    }
    Q_EMIT closeRequested();
    return true;
}

void QuoteShareViewModel::showInlineHint(const QString &text)
{
    // The countdown starts over with each hint: one shown 1500 ms after another stays until 3500
    // ms, not 2000.
    m_hintTimer.stop();
    m_inlineHint = text;
    m_hintTimer.start(kHintDuration);
    Q_EMIT changed();
}

void QuoteShareViewModel::recordShare(const QString &channel)
{
    // The function may be empty, and calling an empty std::function would throw.
    if (m_services.recordShare) {
        // Never awaited: a failed record does not concern the reader.
        morvik::runDetached(m_services.recordShare(channel), kQuoteShareSheetTag);
    }
}

void QuoteShareViewModel::saveImage(QQuickItem *card)
{
    if (m_exporting) {
        return;
    }
    morvik::runDetached(save(card), kQuoteShareSheetTag);
}

QCoro::Task<> QuoteShareViewModel::save(QPointer<QQuickItem> card)
{
    // Repeated from saveImage because save can also be called directly. The flag is set before the
    // first await, so a second call ends here without rendering.
    if (m_exporting) {
        co_return;
    }
    QPointer<QuoteShareViewModel> self(this);
    m_exporting = true;
    Q_EMIT changed();
    // What the save needs once the sheet may be gone.
    const Services services = m_services;
    // The model counts as gone when it is deleted, and also when it is closed but still awaiting
    // its deferred deletion.
    const auto shown = [&self] { return self && !self->m_closed; };
    try {
        const QByteArray png = co_await services.renderCard(card);
        if (!services.saveDialog) {
            throw std::runtime_error("no save dialog");
        }
        const QString name = QStringLiteral("书摘_%1.png").arg(services.clock.nowMs());
        const std::optional<QString> target = co_await services.saveDialog->chooseSavePath(QStringLiteral("保存书摘图片"), name);
        // Without a path nothing is written, recorded or hinted, and the sheet stays open.
        if (target) {
            // Written whole or not at all: a file the reader chose to replace
            // survives a failed save.
            QSaveFile file(*target);
            if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) {
                throw std::runtime_error(file.errorString().toStdString());
            }
            // A save that finishes after the sheet closed leaves its file but is not recorded. The
            // success message goes to the host because an inline hint would disappear with the
            // sheet.
            if (shown()) {
                recordShare(QStringLiteral("save_image"));
                Q_EMIT closeRequested();
                morvik::SnackBar message;
                message.text = QStringLiteral("已保存书摘图片到 ") + QDir::toNativeSeparators(*target);
                message.duration = std::chrono::seconds(2);
                services.ui.showSnackBar(message);
            }
        }
    } catch (const std::exception &) {
        if (shown()) {
            showInlineHint(QStringLiteral("保存遇到问题，请重试"));
        }
    }
    // Tests self rather than shown(), so a closed model that still exists also gets its flag
    // cleared.
    if (self) {
        m_exporting = false;
        Q_EMIT changed();
    }
}

void QuoteShareViewModel::copyText()
{
    if (m_exporting) {
        return;
    }
    // Neither the card style nor the thoughts toggle affects the copied text.
    const QString text = QuoteShareCard::copyText(m_inputs.quote, m_inputs.bookTitle, m_inputs.author,
                                                  m_inputs.chapterTitle, m_inputs.date);
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        showInlineHint(QStringLiteral("复制失败，请重试"));
        return;
    }
    clipboard->setText(text);
    recordShare(QStringLiteral("copy_text"));
    showInlineHint(QStringLiteral("已复制书摘文本"));
}

QCoro::Task<> showQuoteShareSheet(morvik::UiHost &host, QuoteShareInputs inputs, QuoteShareViewModel::Services services)
{
    auto model = std::make_unique<QuoteShareViewModel>(std::move(services), std::move(inputs));
    DesktopModalOptions options;
    options.page = QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Ai/features/quote/QuoteScreen.qml"));
    // The page receives a bare pointer, so the model has to outlive the modal awaited below.
    options.pageProperties = {{QStringLiteral("viewModel"), QVariant::fromValue(static_cast<QObject *>(model.get()))}};
    options.title = QStringLiteral("书摘分享");
    options.width = 500;
    options.height = 640;
    options.surfaceColor = QColor(0xF7, 0xF7, 0xF8);
    co_await showDesktopModal(host, options);
    model->close();
    // A running save still holds it; the sheet's view goes first.
    model.release()->deleteLater();
}

QCoro::Task<> showQuoteShareSheet(morvik::UiHost &host, QuoteShareInputs inputs)
{
    // Static because a save can still use the dialog after the sheet has closed.
    static DesktopSaveFileDialog dialog;
    QuoteShareViewModel::Services services{host, morvik::Clock::system(), &dialog, {}, renderQuoteCardPng};
    // The lambda copies the inputs, which has to happen before they are moved from in the next
    // statement.
    services.recordShare = [inputs](QString channel) { return recordInTrail(inputs, channel); };
    return showQuoteShareSheet(host, std::move(inputs), std::move(services));
}

} // namespace wren
