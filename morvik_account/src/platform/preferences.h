#pragma once

#include "utils/ordered_json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace morvik {

// The app's persistent key-value preferences: one JSON object in one file,
// cached in memory. Keys are opaque text (a "/" or "." in a key means nothing).
// Values keep their type: bool, integer, double, text, list of texts, or any
// JSON value. Reads come from the cache; every change updates the cache at once
// and is written to disk on a worker thread, atomically (the file on disk is
// always the old or the new document, never a torn one). Rapid changes are
// coalesced into one write.
class Preferences : public QObject
{
    Q_OBJECT
public:
    // Loads `filePath` synchronously; a missing file is an empty store. A file
    // that cannot be decoded is set aside as "<file>.corrupt-<ms>" and logged,
    // and the store starts empty.
    explicit Preferences(QString filePath, QObject *parent = nullptr);
    ~Preferences() override;

    QString filePath() const;

    std::optional<bool> getBool(const QString &key) const;
    // Integers only; a double stored under the key gives nullopt.
    std::optional<qint64> getInt(const QString &key) const;
    // Any number.
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QString> getString(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;
    std::optional<OrderedJson> getJson(const QString &key) const;

    bool contains(const QString &key) const;
    QStringList keys() const;

    // Each resolves true once a write that includes the change reached the
    // disk, false when that write failed (the change stays in the cache and is
    // retried with the next write).
    QCoro::Task<bool> setBool(const QString &key, bool value);
    QCoro::Task<bool> setInt(const QString &key, qint64 value);
    QCoro::Task<bool> setDouble(const QString &key, double value);
    QCoro::Task<bool> setString(const QString &key, const QString &value);
    QCoro::Task<bool> setStringList(const QString &key, const QStringList &value);
    QCoro::Task<bool> setJson(const QString &key, const OrderedJson &value);
    QCoro::Task<bool> remove(const QString &key);
    QCoro::Task<bool> clear();

    // Resolves when every change made before the call is on disk.
    QCoro::Task<bool> flush();
    // Blocks until the pending writes finished or `timeoutMs` passed; for the
    // last moments before the process exits. True when everything was written.
    bool flushBlocking(int timeoutMs);

Q_SIGNALS:
    // A key's value changed (also on remove); empty key after clear().
    void changed(const QString &key);

private:
    class Private;
    std::unique_ptr<Private> d;
};

} // namespace morvik
