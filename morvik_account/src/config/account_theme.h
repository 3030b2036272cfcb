#pragma once

#include <QColor>
#include <QObject>
#include <QString>

#include <utility>

namespace morvik {

// The kit's visual tones; this app uses Utility.
enum class MorvikAccountTone { Ink, Warm, Soft, Utility };

// Colours and shapes of the kit's screens; dark or light is the caller's theme.
struct MorvikAccountTheme
{
    Q_GADGET
    Q_PROPERTY(QColor primary MEMBER primary CONSTANT)
    Q_PROPERTY(QColor secondary MEMBER secondary CONSTANT)
    Q_PROPERTY(QColor success MEMBER success CONSTANT)
    Q_PROPERTY(QColor accent MEMBER accent CONSTANT)
    Q_PROPERTY(double radius MEMBER radius CONSTANT)
    Q_PROPERTY(QString accountIcon MEMBER accountIcon CONSTANT)
    Q_PROPERTY(QColor lightBackground MEMBER lightBackground CONSTANT)
    Q_PROPERTY(QColor darkBackground MEMBER darkBackground CONSTANT)
    Q_PROPERTY(QColor lightCard MEMBER lightCard CONSTANT)
    Q_PROPERTY(QColor darkCard MEMBER darkCard CONSTANT)

public:
    QColor primary;
    QColor secondary;
    QColor success;
    QColor accent;
    double radius = 0;
    MorvikAccountTone tone = MorvikAccountTone::Utility;
    QString accountIcon;
    QColor lightBackground;
    QColor darkBackground;
    QColor lightCard;
    QColor darkCard;

    Q_INVOKABLE QColor textSecondary(bool dark) const;
    Q_INVOKABLE QColor textTertiary(bool dark) const;
    Q_INVOKABLE QColor softBorder(bool dark) const;
    Q_INVOKABLE QColor subtleFill(bool dark) const;
    // `primary`, then a second colour chosen by the tone.
    std::pair<QColor, QColor> heroGradient() const;

    // The colour of a changelog section by its type ("feature", "improvement", "fix", other).
    static QColor changelogSectionColor(const QString &type, bool dark);
};

} // namespace morvik
