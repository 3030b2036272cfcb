#pragma once

#include "models/changelog.h"
#include "ui/widgets/boom_sheet.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace morvik {

class KitScreens;
class Timer;

// The sections as the changelog sheet draws them: [{type, title, items,
// lightColor, darkColor}].
QVariantList changelogSections(const Changelog &changelog);

// Opens the changelog sheet (ChangelogSheet.qml) and resolves when it closes.
QCoro::Task<> showChangelogSheet(KitScreens &kit, Changelog changelog, BoomClosable closable = BoomClosable::Prompted);

// Shows the running build's changelog when this build has not shown it yet.
// Whoever asks first after an upgrade gets it: the build is recorded before
// the sheet opens, so a second caller, even at the same moment, gets nothing.
QCoro::Task<> showChangelogOnUpgrade(KitScreens &kit);

// The sheet's long press on the version: copies a text to post in chat
// groups, with the download link when the remote configuration (5 s at most)
// gives one, and shows a toast for 2 s.
class ChangelogShareModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString version MEMBER m_version)
    Q_PROPERTY(QString date MEMBER m_date)
    Q_PROPERTY(QVariantList sections MEMBER m_sections)
    Q_PROPERTY(QString toast READ toast NOTIFY toastChanged)

public:
    static constexpr std::chrono::seconds kLinkTimeout{5};
    static constexpr std::chrono::seconds kToastTime{2};

    explicit ChangelogShareModel(QObject *parent = nullptr);
    ~ChangelogShareModel() override;

    QString toast() const { return m_toast; }
    Q_INVOKABLE void copyShareText();

Q_SIGNALS:
    void toastChanged();
    // The copy finished (copied or not); for tests.
    void copyFinished();

private:
    QCoro::Task<> copy();
    Changelog changelog() const;
    void showToast(const QString &text);

    QString m_version;
    QString m_date;
    QVariantList m_sections;
    QString m_toast;
    std::unique_ptr<Timer> m_toastTimer;
};

} // namespace morvik
