#pragma once

#include "library_services.h"
#include "ui/screen_services.h"
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace wren {


// How much room the app's data folder takes, and clearing the reader's
// temporary cache ("reader/books" and "reader/cache" in it). The walks run on
// a worker and never follow a symbolic link: a link is counted as nothing and
// removed as a link, so no folder outside the data folder is read or touched.
class StorageManagementViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(wren::ScreenServices *services MEMBER m_services NOTIFY servicesChanged)
    Q_PROPERTY(wren::LibraryServices *library MEMBER m_library NOTIFY servicesChanged)
    Q_PROPERTY(QString sizeLabel READ sizeLabel NOTIFY changed)
    Q_PROPERTY(bool cleaning READ isCleaning NOTIFY changed)

public:
    explicit StorageManagementViewModel(QObject *parent = nullptr);

    QString sizeLabel() const { return m_sizeLabel; }
    bool isCleaning() const { return m_cleaning; }

    Q_INVOKABLE void start();
    Q_INVOKABLE void cleanReaderTempCache();

    QCoro::Task<> calculateCacheSize();
    // Does nothing while a clean runs.
    QCoro::Task<> cleanCache();

    // The bytes of the regular files below `folder`, links not followed;
    // nullopt when the folder cannot be read.
    static std::optional<qint64> measureFolder(const QString &folder);
    // Removes "reader/books" and "reader/cache" below `dataFolder`. A link
    // among them is removed as a link; when "reader" itself is a link nothing
    // is removed. Returns the error text, empty when all went.
    static QString removeReaderCaches(const QString &dataFolder);

Q_SIGNALS:
    void servicesChanged();
    void changed();

private:
    void showMessage(const QString &text);
    std::optional<QString> dataFolder() const;

    QPointer<ScreenServices> m_services;
    QPointer<LibraryServices> m_library;
    QString m_sizeLabel = QStringLiteral("计算中...");
    bool m_cleaning = false;
};

} // namespace wren
