#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace wren {

// The application's read-only asset files ("assets/reader/index.html", …), kept
// as a folder beside the program: <prefix>/share/wrenly when installed, the
// build tree when run from it. Tests point it at a folder of their own.
class AssetBundle
{
public:
    explicit AssetBundle(QString root);

    // The installed folder when present, else `buildTreeRoot`.
    static AssetBundle standard(const QString &buildTreeRoot);

    QString root() const { return m_root; }
    // The file behind `assetPath` ("assets/…"), or nullopt when the path would
    // leave the bundle or names no file.
    std::optional<QString> filePath(const QString &assetPath) const;
    // The asset's bytes; throws std::runtime_error when it is missing or unreadable.
    QByteArray read(const QString &assetPath) const;

private:
    QString m_root;
};

} // namespace wren
