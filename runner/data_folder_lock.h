#pragma once

#include <QString>

namespace wren::runner {

// The data folder belongs to one running Wrenly, whatever runtime folder a
// launch has (a terminal under su or ssh has another one, or none): the first
// process holds an exclusive lock on a file inside the folder for as long as
// it lives, and writes into that file the socket it listens on, so that a
// later launch on the same data can hand its arguments over instead of
// starting a second instance. The lock is the kernel's, so it ends with its
// process however that ends; no lock is ever stale.
class DataFolderLock
{
public:
    static inline const QString kFileName = QStringLiteral("wrenly-instance.lock");

    enum class State {
        // This process holds the folder.
        Held,
        // Another process holds it.
        HeldElsewhere,
        // The lock file cannot be made or locked: nothing tells whether another process works on the folder.
        Unavailable,
    };

    explicit DataFolderLock(QString folder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock &) = delete;
    DataFolderLock &operator=(const DataFolderLock &) = delete;

    QString folder() const { return m_folder; }

    // Takes the lock without waiting (the folder is made, private to the user, when missing).
    State acquire();
    // Gives the lock up; acquire() may take it again.
    void release();
    // While held: records the socket this process listens on.
    void recordSocket(const QString &socketPath);
    // The socket the holder recorded; empty while it has recorded none.
    QString holderSocket() const;

private:
    QString m_folder;
    int m_fd = -1;
    bool m_held = false;
};

} // namespace wren::runner
