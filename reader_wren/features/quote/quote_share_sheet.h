#pragma once

#include "quote_card_style.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace morvik {
class Clock;
class UiHost;
} // namespace morvik

namespace wren {

class SaveFileDialog;
class UserActivityRepository;

// The passage a quote card is made of. No aggregate, like every value handed
// to a coroutine here (see UiView).
struct QuoteShareInputs
{
    QuoteShareInputs() = default;

    QString quote;
    QString bookTitle;
    QString author;
    std::optional<QString> chapterTitle;
    QDateTime date;
    QStringList thoughts;
};

// Renders the card item at three image pixels per logical pixel and encodes
// it as PNG, in memory. Throws std::runtime_error when it cannot.
QCoro::Task<QByteArray> renderQuoteCardPng(QPointer<QQuickItem> card);

// The quote share sheet (QuoteScreen.qml in the desktop modal frame): the card
// as a live preview, the template panel with a draft style that "确定" commits
// and Escape drops, the thought toggle, saving the image through the save
// dialog and copying the text. Each save or copy is recorded in the reading trail.
class QuoteShareViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by showQuoteShareSheet")

    Q_PROPERTY(QString quote READ quote CONSTANT)
    Q_PROPERTY(QString bookTitle READ bookTitle CONSTANT)
    Q_PROPERTY(QString author READ author CONSTANT)
    Q_PROPERTY(QString chapterTitle READ chapterTitle CONSTANT)
    Q_PROPERTY(QDateTime date READ date CONSTANT)
    Q_PROPERTY(bool hasThoughts READ hasThoughts CONSTANT)
    Q_PROPERTY(QStringList shownThoughts READ shownThoughts NOTIFY changed)
    Q_PROPERTY(int layout READ layout NOTIFY changed)
    Q_PROPERTY(int font READ font NOTIFY changed)
    Q_PROPERTY(int bgColor READ bgColor NOTIFY changed)
    Q_PROPERTY(bool templatePanelOpen READ templatePanelOpen NOTIFY changed)
    Q_PROPERTY(bool exporting READ exporting NOTIFY changed)
    Q_PROPERTY(bool includeThoughts READ includeThoughts NOTIFY changed)
    Q_PROPERTY(QString inlineHint READ inlineHint NOTIFY changed)

public:
    struct Services
    {
        morvik::UiHost &ui;
        morvik::Clock &clock;
        // May be missing: saving then fails with the sheet's hint.
        SaveFileDialog *saveDialog = nullptr;
        // Records each share; missing in a shot or test that does not care.
        std::function<QCoro::Task<>(QString channel)> recordShare;
        std::function<QCoro::Task<QByteArray>(QPointer<QQuickItem>)> renderCard = renderQuoteCardPng;
    };

    static constexpr std::chrono::milliseconds kHintDuration{2000};

    QuoteShareViewModel(Services services, QuoteShareInputs inputs, QObject *parent = nullptr);

    QString quote() const { return m_inputs.quote; }
    QString bookTitle() const { return m_inputs.bookTitle; }
    QString author() const { return m_inputs.author; }
    QString chapterTitle() const { return m_inputs.chapterTitle.value_or(QString()); }
    QDateTime date() const { return m_inputs.date; }
    bool hasThoughts() const { return !m_inputs.thoughts.isEmpty(); }
    QStringList shownThoughts() const { return m_includeThoughts ? m_inputs.thoughts : QStringList(); }
    // The style the card shows: the draft while the template panel is open.
    QuoteCardStyle shownStyle() const { return m_templatePanelOpen ? m_draftStyle : m_style; }
    QuoteCardStyle committedStyle() const { return m_style; }
    int layout() const { return int(shownStyle().layout); }
    int font() const { return int(shownStyle().font); }
    int bgColor() const { return int(shownStyle().bgColor); }
    bool templatePanelOpen() const { return m_templatePanelOpen; }
    bool exporting() const { return m_exporting; }
    bool includeThoughts() const { return m_includeThoughts; }
    QString inlineHint() const { return m_inlineHint; }

    Q_INVOKABLE void openTemplatePanel();
    Q_INVOKABLE void closeTemplatePanel(bool commit);
    Q_INVOKABLE void pickLayout(int layout);
    Q_INVOKABLE void pickFont(int font);
    Q_INVOKABLE void pickBackground(int bgColor);
    Q_INVOKABLE void toggleThoughts();
    Q_INVOKABLE void saveImage(QQuickItem *card);
    Q_INVOKABLE void copyText();
    // Escape: closes the template panel without its edits, else the sheet;
    // left to the frame while a save runs. True when handled.
    Q_INVOKABLE bool handleEscape();
    // The sheet is gone: a running save finishes its file but shows nothing.
    Q_INVOKABLE void close() { m_closed = true; }

    // Runs the save; resolves when it has ended in any way.
    QCoro::Task<> save(QPointer<QQuickItem> card);

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    void showInlineHint(const QString &text);
    void recordShare(const QString &channel);

    Services m_services;
    QuoteShareInputs m_inputs;
    QuoteCardStyle m_style;
    QuoteCardStyle m_draftStyle;
    bool m_templatePanelOpen = false;
    bool m_exporting = false;
    bool m_includeThoughts = true;
    QString m_inlineHint;
    QTimer m_hintTimer;
    bool m_closed = false;
};

// Opens the sheet in the desktop modal frame ("书摘分享", 500 × 640) over
// whatever screen asks; resolves when it closes. The sheet shows its own
// messages and records its own shares.
QCoro::Task<> showQuoteShareSheet(morvik::UiHost &host, QuoteShareInputs inputs);
QCoro::Task<> showQuoteShareSheet(morvik::UiHost &host, QuoteShareInputs inputs, QuoteShareViewModel::Services services);

} // namespace wren
