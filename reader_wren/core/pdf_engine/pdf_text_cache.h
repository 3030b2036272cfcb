#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace wren {

// The plain text of every page of a document, kept in a folder between runs so
// that a document's text is extracted once, not at every opening. An entry
// belongs to one file as it was (its path, size and modification time): a
// changed file finds none. The folder keeps the newest entries up to a size;
// an entry that cannot be read counts as missing.
class PdfTextCache
{
public:
    static constexpr qint64 kFolderBytes = qint64(256) << 20;

    // An empty folder keeps nothing.
    explicit PdfTextCache(QString folder = {}, qint64 folderBytes = kFolderBytes);

    bool isEnabled() const { return !m_folder.isEmpty(); }

    // The texts of all `pageCount` pages of `filePath`, page by page, when stored.
    std::optional<std::vector<QString>> load(const QString &filePath, int pageCount) const;
    // Replaces the entry of `filePath`; the oldest entries go once the folder
    // holds more than its size. Nothing happens when it cannot be written.
    void store(const QString &filePath, const std::vector<QString> &texts) const;

private:
    QString entryPath(const QString &filePath) const;
    void prune() const;

    QString m_folder;
    qint64 m_folderBytes;
};

} // namespace wren
