#pragma once

#include "utils/ordered_json.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace morvik {
class Preferences;
}

namespace wren {

// One of the reader's eight fixed colour skins.
struct ReaderSkin
{
    QString id;
    QString label;
    QColor background;
    QColor foreground;
    bool isDark = false;

    // The eight skins in the order the pickers list them.
    static const QList<ReaderSkin> &all();
    // "pink" (an earlier skin) reads as "rice"; an unknown id as "night".
    static ReaderSkin byId(const QString &id);

    bool operator==(const ReaderSkin &other) const { return id == other.id; }
};

// The reader's typography and colours, shared by both readers.
struct ReaderOptions
{
    ReaderSkin skin = ReaderSkin::byId(QStringLiteral("night"));
    double fontSize = 18.0;
    double lineHeight = 2.0;
    QString fontFamily = QStringLiteral("system");
    double pagePadding = 24.0;
    QString indent = QStringLiteral("book");
    QString turnMode = QStringLiteral("slide");
    double safeTop = 0.0;
    double safeBottom = 0.0;

    static QCoro::Task<ReaderOptions> loadFromPrefs(morvik::Preferences &preferences);
    // Writes the six stored keys in order; the turn mode and the insets are never stored.
    QCoro::Task<> saveToPrefs(morvik::Preferences &preferences) const;

    struct Changes
    {
        std::optional<QString> fontFamily;
        std::optional<double> fontSize;
        std::optional<double> lineHeight;
        std::optional<double> safeBottom;
        std::optional<double> safeTop;
        std::optional<ReaderSkin> skin;
        std::optional<QString> turnMode;
    };
    ReaderOptions copyWith(const Changes &changes) const;

    // The options object the reader page receives, members in a fixed order.
    morvik::OrderedJson toJsObject() const;

    // "#RRGGBB" in upper case, alpha dropped.
    static QString colorToHex(const QColor &color);
};

} // namespace wren
