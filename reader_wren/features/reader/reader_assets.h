#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace wren {

class AssetBundle;

// Puts the reader page into "<data>/reader" for the loopback server: the page
// and its kernel scripts are written at every open; the renderer scripts and
// the two fonts are large, so they are written only when the copy in the folder
// is not the bundled one. The bundle carries a content stamp made at build time
// ("manifest.json": the size and SHA-256 of every file); the folder keeps the
// stamp of the bundle it was last filled from ("assets.stamp"). An open compares
// the two stamps and the files' sizes, and reads no font.
namespace ReaderAssets {

QStringList pageFiles();
QStringList sharedFiles();
QStringList fontFiles();
// The bundle's stamp file, and the stamp left in the reader folder.
QString manifestFile();
QString stampFile();

// Creates the folder with "fonts" and "cache" and copies the assets; throws
// std::runtime_error (a Chinese message) when a folder or file cannot be written.
QCoro::Task<> prepare(const AssetBundle &bundle, QString readerDir);

} // namespace ReaderAssets

} // namespace wren
