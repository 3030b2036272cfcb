#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace morvik {

// Links the desktop hands to the app: the one the app was started with, and
// those that later launches forward to the running instance. Only "reader:"
// links pass; every other argument is ignored.
class DeepLinkSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    std::optional<QUrl> initialLink() const { return m_initialLink; }

    void setInitialArguments(const QStringList &arguments);
    // Arguments of a later launch; emits linkReceived for each link among
    // them, and argumentsReceived with all of them (files to open).
    void deliverArguments(const QStringList &arguments);

    static std::optional<QUrl> linkFromArgument(const QString &argument);

Q_SIGNALS:
    void linkReceived(const QUrl &link);
    void argumentsReceived(const QStringList &arguments);

private:
    std::optional<QUrl> m_initialLink;
};

} // namespace morvik
