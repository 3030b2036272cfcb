/*
 * Turns a remote version offer into a decision, display text and a sheet the user can answer.
 * decideUpdate works on plain values and opens nothing; showUpdatePromptSheet takes the forced
 * flag from its caller and holds the sheet's answer to it. The changelog travels to the sheet as
 * raw text; normalizeChangelogLines cuts it into lines when UpdatePromptText asks for them.
 */
#include "update_prompt.h"

#include "ui/host/ui_host.h"
#include "utils/text_cut.h"

namespace morvik {

namespace {

const QUrl kUpdatePromptSheetUrl(QStringLiteral("qrc:/qt/qml/Morvik/Ui/src/ui/screens/UpdatePromptSheet.qml"));

// The white space of the server's changelog: Unicode spaces as well as ASCII.
bool isSpace(QChar c)
{
    // QChar::isSpace does not count U+FEFF, the byte order mark, so it is tested separately.
    return c.isSpace() || c == QChar(0xFEFF);
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

QString withoutMarker(const QString &line)
{
    qsizetype pos = 0;
    while (pos < line.size() && isSpace(line.at(pos))) {
        ++pos;
    }
    static const QString bullets = QStringLiteral("-*•·");
    static const QString afterNumber = QStringLiteral(".、)）");
    if (pos < line.size() && bullets.contains(line.at(pos))) {
        ++pos;
    } else if (pos < line.size() && isAsciiDigit(line.at(pos))) {
        qsizetype end = pos;
        while (end < line.size() && isAsciiDigit(line.at(end))) {
            ++end;
        }
        // Digits count as a marker only with one of these marks right behind them: "10) Faster"
        // becomes "Faster", while "10 fixes" comes back unchanged.
        if (end >= line.size() || !afterNumber.contains(line.at(end))) {
            return line;
        }
        pos = end + 1;
    } else {
        return line;
    }
    while (pos < line.size() && isSpace(line.at(pos))) {
        ++pos;
    }
    return line.mid(pos);
}

} // namespace

UpdateOffer decideUpdate(const std::optional<AppVersionConfig> &offer, qint64 requestVersion)
{
    if (!offer || requestVersion <= 0 || !offer->enable || offer->code <= requestVersion
        || offer->downloadUrl().isEmpty()) {
        return UpdateOffer::None;
    }
    // A minimum of 0 or less sets no limit. With version 12 installed and build 15 on offer, a
    // minimum of 13 forces the update and a minimum of 12 leaves it optional.
    const bool forced = offer->forceUpdate || (offer->minSupportedCode > 0 && requestVersion < offer->minSupportedCode);
    return forced ? UpdateOffer::Forced : UpdateOffer::Optional;
}

QString updateVersionText(const AppVersionConfig &offer)
{
    return QStringLiteral("v") + (offer.name.isEmpty() ? QString::number(offer.code) : offer.name);
}

QStringList normalizeChangelogLines(const QString &text)
{
    QStringList lines;
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        // Blank lines are dropped after the marker is gone, so a line holding just "-" disappears
        // as well.
        const QString line = withoutMarker(trimUnicode(raw));
        if (!line.isEmpty()) {
            lines.append(line);
        }
    }
    return lines;
}

// The build number is part of the key, so ignoring build 15 does not silence build 16.
QString updateIgnoredKey(const QString &appId, qint64 code)
{
    return QStringLiteral("morvik_account_update_ignored_") + QString::number(code) + QLatin1Char('_') + appId;
}

QCoro::Task<std::optional<UpdateSheetAction>> showUpdatePromptSheet(UiHost &host, AppVersionConfig offer, bool forced,
                                                                    QString error)
{
    QVariantMap properties{{QStringLiteral("versionText"), updateVersionText(offer)},
                           {QStringLiteral("changelog"), offer.changelog},
                           {QStringLiteral("forced"), forced},
                           {QStringLiteral("error"), error}};
    UiView view(kUpdatePromptSheetUrl, std::move(properties));
    const std::optional<QVariant> answer = co_await host.present(std::move(view));
    if (!answer || !answer->isValid()) {
        co_return std::nullopt;
    }
    const int value = answer->toInt();
    // The range check relies on Update being the first enumerator and Ignore the last; a new
    // action must go between them or move these bounds. Under a forced sheet, Later and Ignore
    // count as no answer.
    if (value < int(UpdateSheetAction::Update) || value > int(UpdateSheetAction::Ignore)
        || (forced && value != int(UpdateSheetAction::Update))) {
        co_return std::nullopt;
    }
    co_return static_cast<UpdateSheetAction>(value);
}

} // namespace morvik
