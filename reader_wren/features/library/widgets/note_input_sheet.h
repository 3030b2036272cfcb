#pragma once

#include <QCoro/QCoroTask>
#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace morvik {
class UiHost;
}

namespace wren {

struct Highlight;

// The passage shown above the note field for a highlight: "本章想法 · " and
// the chapter title ("正文" when empty) for a chapter thought, else its text.
QString noteQuoteFor(const Highlight &highlight);

// The state of the note dialog: the text, its length in UTF-16 code units (a
// character outside the basic plane counts 2), whether "完成" is enabled (the
// text is not blank) and whether the passage is unfolded.
class NoteInputForm : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
    Q_PROPERTY(int charCount READ charCount NOTIFY changed)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY changed)
    Q_PROPERTY(bool quoteExpanded READ quoteExpanded NOTIFY changed)

public:
    using QObject::QObject;

    QString text() const { return m_text; }
    void setText(const QString &text);
    int charCount() const { return int(m_text.size()); }
    bool canSubmit() const;
    bool quoteExpanded() const { return m_quoteExpanded; }

    Q_INVOKABLE void toggleQuote();

Q_SIGNALS:
    void changed();

private:
    QString m_text;
    bool m_quoteExpanded = false;
};

// No aggregate, like every value handed to a coroutine here (see UiView).
struct NoteInputOptions
{
    NoteInputOptions() = default;

    // What the field starts with (the note's content when editing).
    QString initialText;
    // The dialog's background; the theme's surface colour when absent.
    std::optional<QColor> backgroundColor;
    // Passage, text, cursor, counter and button tints; the theme's
    // on-surface-variant colour when absent.
    std::optional<QColor> foregroundColor;
};

// The one dialog in which a note is typed (NoteInputSheet.qml). Resolves with
// the text, untrimmed and never blank, when "完成" is pressed; empty when the
// dialog is dismissed (a tap outside, Escape).
QCoro::Task<std::optional<QString>> showNoteInputSheet(morvik::UiHost &host, QString quote, NoteInputOptions options = {});

} // namespace wren
