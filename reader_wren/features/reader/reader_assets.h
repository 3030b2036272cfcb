#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace wren {

class AssetBundle;

// Puts the reader page into "<data>/reader" for the loopback server: the page
// and its kernel scripts are written at every open; the renderer scripts and
// the two fonts are large, so they are written only when the copy in the folder
// differs from the bundled one (missing, empty, or from an earlier version).
namespace ReaderAssets {

QStringList pageFiles();
QStringList sharedFiles();
QStringList fontFiles();

// Creates the folder with "fonts" and "cache" and copies the assets; throws
// std::runtime_error (a Chinese message) when a folder or file cannot be written.
QCoro::Task<> prepare(const AssetBundle &bundle, QString readerDir);

} // namespace ReaderAssets

} // namespace wren
