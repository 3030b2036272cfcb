#pragma once

#include <QString>

namespace morvik {

// The folders the app writes to. Production code gets them from
// DataFolders::standard(); tests build them under a temporary root so they
// never touch the user's home.
class DataFolders
{
public:
    // ~/.local/share/<app>, ~/.cache/<app> and a private temp folder inside the cache.
    static DataFolders standard();
    static DataFolders underRoot(const QString &root);

    DataFolders() = default;
    DataFolders(QString appSupport, QString cache, QString temp);

    // The per-user application-support folder (preferences, logs, the data folder).
    QString appSupport() const { return m_appSupport; }
    QString cache() const { return m_cache; }
    // A temporary folder readable by this user only; exports and scratch files go
    // here instead of a fixed name in the shared /tmp.
    QString temp() const { return m_temp; }

    // Creates `path` and its parents when missing; the private temp folder gets mode 0700.
    // Returns false when the folder cannot be created.
    bool ensureAppSupport() const;
    bool ensureTemp() const;

    bool isValid() const { return !m_appSupport.isEmpty(); }

    // Makes everything in the support and cache folders the user's alone:
    // folders 0700, files 0600 (links are left as they are and not followed).
    // Walks the whole tree: call off the UI thread. The number of entries changed.
    int tighten() const;

private:
    QString m_appSupport;
    QString m_cache;
    QString m_temp;
};

// Creates a folder with its parents; with `privateToUser` the folder itself is
// made readable by its owner only. False when it cannot be created.
bool ensureFolder(const QString &path, bool privateToUser = false);

// Folders 0700 and files 0600 from `root` (a folder or a file) down, `root`
// included; links are neither changed nor followed. The number of entries changed.
int tightenTree(const QString &root);

} // namespace morvik
