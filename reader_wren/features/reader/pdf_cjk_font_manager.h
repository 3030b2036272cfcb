#pragma once

#include "platform/data_folders.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QString>

#include <functional>
#include <mutex>
#include <optional>

namespace wren {

// Chinese PDFs often name fonts they do not embed (SimSun, Microsoft YaHei,
// publisher fonts). The engine finds replacements through fontconfig; without a
// CJK face there, Chinese text would not be drawn at all. The manager makes
// sure one exists: an installed CJK face when fontconfig has one, else the
// packaged serif, copied into a private folder of this user and added to the
// process's fontconfig configuration. It prepares once per process and is
// awaited before a PDF is opened.
class PdfCjkFontManager
{
public:
    struct Sources
    {
        // An installed font file with CJK glyphs, or nullopt.
        std::function<std::optional<QString>()> findSystemFace;
        // The serif CJK font packaged with the app.
        QString bundledFont;
        // Makes a font file visible to the PDF engine unless it already is; false
        // when it is refused.
        std::function<bool(const QString &path)> registerFont;
    };

    // The sources of a real installation: fontconfig and the packaged serif.
    static Sources systemSources();

    explicit PdfCjkFontManager(morvik::DataFolders folders, Sources sources = systemSources());
    // Waits for a preparation still running.
    ~PdfCjkFontManager();

    PdfCjkFontManager(const PdfCjkFontManager &) = delete;
    PdfCjkFontManager &operator=(const PdfCjkFontManager &) = delete;

    // The process's manager: the one installed with setInstance, else one over
    // the standard folders and the system sources, made on first use.
    static PdfCjkFontManager &instance();
    // Installed once at start-up; tests install their own and reset with nullptr.
    static void setInstance(PdfCjkFontManager *manager);

    // The first call starts the preparation; every call waits for that one. It
    // completes also when no fallback font could be provided (logged as a warning).
    // Later calls put a copied font back into fontconfig when something removed it.
    QCoro::Task<> prepare();

    // The font file CJK text falls back to; nullopt before preparation or when none could be provided.
    std::optional<QString> fallbackFontPath() const;
    // The packaged serif's copy when it is the fallback: unlike an installed face,
    // other processes of the app (the thumbnail helper) must be handed it.
    std::optional<QString> applicationFontPath() const;

private:
    void runPreparation();
    void keepCopyRegistered();
    std::optional<QString> extractBundledFont() const;

    morvik::DataFolders m_folders;
    Sources m_sources;
    QFuture<void> m_preparation;
    mutable std::mutex m_mutex;
    std::optional<QString> m_fallbackFontPath;
    // The packaged font's copy once fontconfig took it.
    std::optional<QString> m_registeredCopy;
};

} // namespace wren
