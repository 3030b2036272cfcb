/*
 * Backs the note dialog: a form object holding the typed text and the folded state, and a
 * coroutine that opens the sheet and checks its answer. The form and the coroutine apply the same
 * rule for a blank text, so a view that skips canSubmit still cannot deliver one.
 */
#include "note_input_sheet.h"

#include "features/library/models/highlight.h"
#include "ui/host/ui_host.h"
#include "utils/text_cut.h"

namespace wren {

QString noteQuoteFor(const Highlight &highlight)
{
    if (highlight.origin == HighlightOrigin::chapter) {
        return QStringLiteral("本章想法 · ")
               + (highlight.chapterTitle.isEmpty() ? QStringLiteral("正文") : highlight.chapterTitle);
    }
    return highlight.text;
}

void NoteInputForm::setText(const QString &text)
{
    // Emitting only on a real change keeps a two-way bound field from notifying itself again.
    if (text != m_text) {
        m_text = text;
        Q_EMIT changed();
    }
}

bool NoteInputForm::canSubmit() const
{
    return !morvik::trimUnicode(m_text).isEmpty();
}

void NoteInputForm::toggleQuote()
{
    m_quoteExpanded = !m_quoteExpanded;
    Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> showNoteInputSheet(morvik::UiHost &host, QString quote, NoteInputOptions options)
{
    morvik::UiView view;
    view.source = QUrl(QStringLiteral("qrc:/qt/qml/Wrenly/Ui/features/library/widgets/NoteInputSheet.qml"));
    view.properties = {{QStringLiteral("quote"), quote}, {QStringLiteral("initialText"), options.initialText}};
    if (options.backgroundColor) {
        view.properties.insert(QStringLiteral("backgroundColor"), *options.backgroundColor);
    }
    if (options.foregroundColor) {
        view.properties.insert(QStringLiteral("foregroundColor"), *options.foregroundColor);
    }
    const std::optional<QVariant> value = co_await host.present(std::move(view));
    // Trimming serves only the blank test: " a " is returned with its spaces, and "   " counts as
    // dismissed.
    if (!value || morvik::trimUnicode(value->toString()).isEmpty()) {
        co_return std::nullopt;
    }
    co_return value->toString();
}

} // namespace wren
