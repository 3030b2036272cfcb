/*
 * Keeps the skin table and moves reader options between three forms: stored preferences, the
 * in-memory struct and the JSON object for the page. Loading starts from the struct's defaults and
 * overrides them with what is stored, resolving the skin by its id, so colours are never stored.
 * Changes are made on copies, and the JSON form flattens the skin into plain colour members.
 */
#include "reader_options.h"

#include "platform/preferences.h"

namespace wren {

namespace {
// Loading and saving share these keys; renaming one makes values already stored under it read as
// absent, so the default returns.
const QString kSkinKey = QStringLiteral("reader_wren.options.skin");
const QString kFontSizeKey = QStringLiteral("reader_wren.options.fontSize");
const QString kLineHeightKey = QStringLiteral("reader_wren.options.lineHeight");
const QString kFontFamilyKey = QStringLiteral("reader_wren.options.fontFamily");
const QString kPagePaddingKey = QStringLiteral("reader_wren.options.pagePadding");
const QString kIndentKey = QStringLiteral("reader_wren.options.indent");

// Labels hold Chinese text and so need UTF-8 decoding, while ids are plain ASCII. The colours are
// 0xRRGGBB, and fromRgb makes them opaque.
ReaderSkin skin(const char *id, const char *label, quint32 background, quint32 foreground, bool dark)
{
    return {QString::fromLatin1(id), QString::fromUtf8(label), QColor::fromRgb(background),
            QColor::fromRgb(foreground), dark};
}
} // namespace

// Built on first call and kept for the whole run, so the returned reference stays valid. A static
// inside the function also lets other static objects use it during start-up.
const QList<ReaderSkin> &ReaderSkin::all()
{
    static const QList<ReaderSkin> skins{
        skin("day", "白天", 0xFFFFFF, 0x171717, false),
        skin("rice", "米黄", 0xF7F1E3, 0x171717, false),
        skin("green", "豆绿", 0xE8F4EB, 0x171717, false),
        skin("parchment", "羊皮纸", 0xF4ECD8, 0x3B3228, false),
        skin("gray", "浅灰", 0xF3F4F2, 0x171717, false),
        skin("tea", "淡茶", 0xE8E0D2, 0x2C251F, false),
        skin("night", "夜间", 0x1C1C1E, 0xB8B8B8, true),
        skin("black", "纯黑", 0x000000, 0xA6A6A6, true),
    };
    return skins;
}

ReaderSkin ReaderSkin::byId(const QString &id)
{
    const QString wanted = id == QLatin1String("pink") ? QStringLiteral("rice") : id;
    const QList<ReaderSkin> &skins = all();
    for (const ReaderSkin &candidate : skins) {
        if (candidate.id == wanted) {
            return candidate;
        }
    }
    // Index 6 is "night" in the table above; inserting or moving a skin before it means changing
    // this number too.
    return skins.at(6);
}

QCoro::Task<ReaderOptions> ReaderOptions::loadFromPrefs(morvik::Preferences &preferences)
{
    ReaderOptions options;
    options.skin = ReaderSkin::byId(preferences.getString(kSkinKey).value_or(QStringLiteral("night")));
    // Each fallback is the value the default-constructed struct already holds, so the defaults
    // live in one place, the header.
    options.fontSize = preferences.getDouble(kFontSizeKey).value_or(options.fontSize);
    options.lineHeight = preferences.getDouble(kLineHeightKey).value_or(options.lineHeight);
    options.fontFamily = preferences.getString(kFontFamilyKey).value_or(options.fontFamily);
    // Only an exact 20 is replaced: 20.5 or 18 passes through. The next save then writes 24.
    const double padding = preferences.getDouble(kPagePaddingKey).value_or(options.pagePadding);
    // 20 was an earlier default that pages now lay out at 24.
    options.pagePadding = padding == 20.0 ? 24.0 : padding;
    options.indent = preferences.getString(kIndentKey).value_or(options.indent);
    co_return options;
}

// The coroutine refers to this object and to `preferences` without copying them, so both must
// outlive the task. Each write is awaited before the next, so a failure part way leaves the
// earlier keys already written.
QCoro::Task<> ReaderOptions::saveToPrefs(morvik::Preferences &preferences) const
{
    co_await preferences.setString(kSkinKey, skin.id);
    co_await preferences.setDouble(kFontSizeKey, fontSize);
    co_await preferences.setDouble(kLineHeightKey, lineHeight);
    co_await preferences.setString(kFontFamilyKey, fontFamily);
    co_await preferences.setDouble(kPagePaddingKey, pagePadding);
    co_await preferences.setString(kIndentKey, indent);
}

ReaderOptions ReaderOptions::copyWith(const Changes &changes) const
{
    // Starting from a full copy carries over the page padding and the indent, which Changes cannot
    // alter.
    ReaderOptions copy = *this;
    copy.fontFamily = changes.fontFamily.value_or(fontFamily);
    copy.fontSize = changes.fontSize.value_or(fontSize);
    copy.lineHeight = changes.lineHeight.value_or(lineHeight);
    copy.safeBottom = changes.safeBottom.value_or(safeBottom);
    copy.safeTop = changes.safeTop.value_or(safeTop);
    copy.skin = changes.skin.value_or(skin);
    copy.turnMode = changes.turnMode.value_or(turnMode);
    return copy;
}

QString ReaderOptions::colorToHex(const QColor &color)
{
    // Each channel is padded to two digits: a red of 10 becomes "0a", then "0A". Without the
    // padding the string would be too short to be a colour.
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

morvik::OrderedJson ReaderOptions::toJsObject() const
{
    morvik::OrderedJson object = morvik::OrderedJson::object();
    object["background"] = colorToHex(skin.background).toStdString();
    object["color"] = colorToHex(skin.foreground).toStdString();
    object["fontSize"] = fontSize;
    object["lineHeight"] = lineHeight;
    object["fontFamily"] = fontFamily.toStdString();
    object["pagePadding"] = pagePadding;
    object["indent"] = indent.toStdString();
    object["turnMode"] = turnMode.toStdString();
    object["safeTop"] = safeTop;
    object["safeBottom"] = safeBottom;
    object["isDark"] = skin.isDark;
    return object;
}

} // namespace wren
