#pragma once

#include "quote_card_style.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace wren {

// The texts of a quote card, worked out from its inputs.
struct QuoteShareCard
{
    // The title without edition notes: bracketed parts of the four kinds
    // （）()【】〔〕 removed, then only what comes before "——" when that is
    // not blank; the trimmed title itself when nothing would remain.
    static QString cleanBookTitle(const QString &title);
    // 0 to 10 as one numeral, 11 to 99 with "十", from 100 digit by digit (二〇二五).
    static QString toChineseNumber(int n);
    // 2025.06.08, from the local calendar fields.
    static QString footerDate(const QDateTime &date);
    // 二〇二五 · 六月八
    static QString verticalDate(const QDateTime &date);
    // The user-perceived characters of `text`, one per line of a vertical text.
    static QStringList graphemes(const QString &text);

    // The vertical title of the ink layout: the cleaned title, its first
    // seven UTF-16 units and "…" when longer than eight, never cutting a
    // character in two; and its size by the cleaned title's length.
    static QString inkTitle(const QString &cleanTitle);
    static double inkTitleSize(const QString &cleanTitle);
    // The author, its first five units and "…" when longer than six.
    static QString inkAuthor(const QString &author);

    // The plain text the share sheet copies: the passage, an empty line, the
    // source ("——《title》author"), and on the next line the chapter, the date
    // and "摘自Wrenly" joined by " · ".
    static QString copyText(const QString &quote, const QString &bookTitle, const QString &author,
                            const std::optional<QString> &chapterTitle, const QDateTime &date);
};

// What QuoteShareCard.qml draws, from the card's inputs and its style.
class QuoteCardPresenter : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString quote MEMBER m_quote NOTIFY changed)
    Q_PROPERTY(QString bookTitle MEMBER m_bookTitle NOTIFY changed)
    Q_PROPERTY(QString author MEMBER m_author NOTIFY changed)
    Q_PROPERTY(QString chapterTitle MEMBER m_chapterTitle NOTIFY changed)
    Q_PROPERTY(QDateTime date MEMBER m_date NOTIFY changed)
    Q_PROPERTY(int layout MEMBER m_layout NOTIFY changed)
    Q_PROPERTY(int font MEMBER m_font NOTIFY changed)
    Q_PROPERTY(int bgColor MEMBER m_bgColor NOTIFY changed)

    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY changed)
    Q_PROPERTY(QColor subTextColor READ subTextColor NOTIFY changed)
    Q_PROPERTY(QColor dividerColor READ dividerColor NOTIFY changed)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY changed)
    Q_PROPERTY(bool isDark READ isDark NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY changed)
    Q_PROPERTY(QString serifFamily READ serifFamily CONSTANT)
    Q_PROPERTY(QString shownQuote READ shownQuote NOTIFY changed)
    Q_PROPERTY(bool hasChapter READ hasChapter NOTIFY changed)
    Q_PROPERTY(QString shownChapter READ shownChapter NOTIFY changed)
    Q_PROPERTY(bool hasAuthor READ hasAuthor NOTIFY changed)
    Q_PROPERTY(QString shownAuthor READ shownAuthor NOTIFY changed)
    Q_PROPERTY(QString cleanTitle READ cleanTitle NOTIFY changed)
    Q_PROPERTY(QString footerDate READ footerDate NOTIFY changed)
    Q_PROPERTY(QStringList verticalTitle READ verticalTitle NOTIFY changed)
    Q_PROPERTY(double verticalTitleSize READ verticalTitleSize NOTIFY changed)
    Q_PROPERTY(QStringList verticalAuthor READ verticalAuthor NOTIFY changed)
    Q_PROPERTY(QStringList verticalDate READ verticalDate NOTIFY changed)
    Q_PROPERTY(QStringList verticalExcerptWord READ verticalExcerptWord CONSTANT)

public:
    using QObject::QObject;

    QuoteCardStyle style() const;
    QColor background() const { return style().bgConfig().background; }
    QColor textColor() const { return style().bgConfig().textColor; }
    QColor subTextColor() const { return style().bgConfig().subTextColor; }
    QColor dividerColor() const { return style().bgConfig().dividerColor; }
    QColor accentColor() const { return style().bgConfig().accentColor; }
    bool isDark() const { return style().bgConfig().isDark; }
    QString fontFamily() const { return quoteCardFontFamily(style().font); }
    QString serifFamily() const { return quoteCardSerifFamily(); }
    QString shownQuote() const;
    bool hasChapter() const;
    QString shownChapter() const;
    bool hasAuthor() const;
    QString shownAuthor() const;
    QString cleanTitle() const { return QuoteShareCard::cleanBookTitle(m_bookTitle); }
    QString footerDate() const { return QuoteShareCard::footerDate(m_date); }
    QStringList verticalTitle() const { return QuoteShareCard::graphemes(QuoteShareCard::inkTitle(cleanTitle())); }
    double verticalTitleSize() const { return QuoteShareCard::inkTitleSize(cleanTitle()); }
    QStringList verticalAuthor() const { return QuoteShareCard::graphemes(QuoteShareCard::inkAuthor(shownAuthor())); }
    QStringList verticalDate() const { return QuoteShareCard::graphemes(QuoteShareCard::verticalDate(m_date)); }
    QStringList verticalExcerptWord() const { return QuoteShareCard::graphemes(QStringLiteral("摘录于")); }

Q_SIGNALS:
    void changed();

private:
    QString m_quote;
    QString m_bookTitle;
    QString m_author;
    QString m_chapterTitle;
    QDateTime m_date;
    int m_layout = 0;
    int m_font = 0;
    int m_bgColor = 0;
};

} // namespace wren
