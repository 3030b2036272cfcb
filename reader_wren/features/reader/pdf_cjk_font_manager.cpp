#include "pdf_cjk_font_manager.h"

#include "log/unified_log.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <fontconfig/fontconfig.h>

#include <memory>
#include <stdexcept>

namespace wren {

namespace {

const QString kPdfCjkFontTag = QStringLiteral("PdfCjkFont");
const QString kFolderName = QStringLiteral("pdf_fonts");
const QString kFallbackBaseName = QStringLiteral("pdf_fallback_serif");
// Noto Serif CJK from fonts-noto-cjk, the packaged serif of the Linux build.
const QString kPackagedSerif = QStringLiteral("/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc");
constexpr qint64 kChunkBytes = 1 << 20;

PdfCjkFontManager *g_installed = nullptr;

// A face counts as CJK when it has glyphs for these common ideographs (中文字).
bool coversChinese(FcPattern *font)
{
    FcCharSet *charset = nullptr;
    if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) {
        return false;
    }
    for (FcChar32 ideograph : {0x4E2Du, 0x6587u, 0x5B57u}) {
        if (!FcCharSetHasChar(charset, ideograph)) {
            return false;
        }
    }
    return true;
}

bool isApplicationFont(const QByteArray &file)
{
    FcFontSet *fonts = FcConfigGetFonts(nullptr, FcSetApplication);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8 *registered = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &registered) == FcResultMatch
            && file == reinterpret_cast<const char *>(registered)) {
            return true;
        }
    }
    return false;
}

std::optional<QString> findFontconfigCjkFace()
{
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), &FcPatternDestroy);
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8 *>("serif"));
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8 *>("zh-cn"));
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> fonts(
        FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result), &FcFontSetDestroy);
    if (!fonts) {
        return std::nullopt;
    }
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8 *file = nullptr;
        // Application fonts can be cleared at any time (Qt does so when it drops one
        // of its own); only an installed face is sure to stay.
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !coversChinese(fonts->fonts[i])
            || isApplicationFont(QByteArray(reinterpret_cast<const char *>(file)))) {
            continue;
        }
        const QString path = QFile::decodeName(reinterpret_cast<const char *>(file));
        if (QFileInfo(path).isFile()) {
            return path;
        }
    }
    return std::nullopt;
}

bool addToFontconfig(const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    return isApplicationFont(file) || FcConfigAppFontAddFile(nullptr, reinterpret_cast<const FcChar8 *>(file.constData()));
}

// True when the file at `path` holds exactly the bytes of `source`.
bool sameContent(const QString &path, QFile &source)
{
    QFile existing(path);
    if (!existing.open(QIODevice::ReadOnly) || existing.size() != source.size() || !source.seek(0)) {
        return false;
    }
    while (!source.atEnd()) {
        const QByteArray expected = source.read(kChunkBytes);
        if (expected.isEmpty() || existing.read(expected.size()) != expected) {
            return false;
        }
    }
    return existing.atEnd();
}

void copyInto(QFile &source, const QString &target)
{
    if (!source.seek(0)) {
        throw std::runtime_error(source.errorString().toStdString());
    }
    // The copy appears under its name only once complete, so a full disk or a
    // crash never leaves a truncated font to be reused.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        throw std::runtime_error(out.errorString().toStdString());
    }
    while (!source.atEnd()) {
        const QByteArray chunk = source.read(kChunkBytes);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size()) {
            throw std::runtime_error(out.errorString().toStdString());
        }
    }
    if (!out.commit()) {
        throw std::runtime_error(out.errorString().toStdString());
    }
}

QCoro::Task<> awaitPreparation(QFuture<void> preparation)
{
    co_await preparation;
}

} // namespace

PdfCjkFontManager::Sources PdfCjkFontManager::systemSources()
{
    return Sources{&findFontconfigCjkFace, kPackagedSerif, &addToFontconfig};
}

PdfCjkFontManager::PdfCjkFontManager(morvik::DataFolders folders, Sources sources)
    : m_folders(std::move(folders))
    , m_sources(std::move(sources))
{
}

PdfCjkFontManager::~PdfCjkFontManager()
{
    m_preparation.waitForFinished();
}

PdfCjkFontManager &PdfCjkFontManager::instance()
{
    if (g_installed) {
        return *g_installed;
    }
    static PdfCjkFontManager standard(morvik::DataFolders::standard());
    return standard;
}

void PdfCjkFontManager::setInstance(PdfCjkFontManager *manager)
{
    g_installed = manager;
}

QCoro::Task<> PdfCjkFontManager::prepare()
{
    if (!m_preparation.isValid()) {
        // Font lookup and a copy of several megabytes stay off the UI thread.
        m_preparation = QtConcurrent::run([this] { runPreparation(); });
    } else if (m_preparation.isFinished()) {
        keepCopyRegistered();
    }
    return awaitPreparation(m_preparation);
}

std::optional<QString> PdfCjkFontManager::fallbackFontPath() const
{
    std::lock_guard lock(m_mutex);
    return m_fallbackFontPath;
}

std::optional<QString> PdfCjkFontManager::applicationFontPath() const
{
    std::lock_guard lock(m_mutex);
    return m_registeredCopy;
}

void PdfCjkFontManager::runPreparation()
{
    std::optional<QString> path = m_sources.findSystemFace ? m_sources.findSystemFace() : std::nullopt;
    const bool installed = path.has_value();
    if (!installed) {
        path = extractBundledFont();
    }
    {
        std::lock_guard lock(m_mutex);
        m_fallbackFontPath = path;
    }
    if (!path) {
        return;
    }
    // An installed face is already known to fontconfig; only the copy has to be added.
    if (!installed && !(m_sources.registerFont && m_sources.registerFont(*path))) {
        morvik::UnifiedLog::warn(kPdfCjkFontTag, QStringLiteral("prepare failed: font not accepted: ") + *path);
        return;
    }
    if (!installed) {
        std::lock_guard lock(m_mutex);
        m_registeredCopy = path;
    }
    morvik::UnifiedLog::debug(kPdfCjkFontTag, QStringLiteral("prepared fallback font: ") + *path);
}

void PdfCjkFontManager::keepCopyRegistered()
{
    std::optional<QString> copy;
    {
        std::lock_guard lock(m_mutex);
        copy = m_registeredCopy;
    }
    // Qt clears all of fontconfig's application fonts whenever one of its own is
    // removed, which would take the copy away from the engine.
    if (copy && !m_sources.registerFont(*copy)) {
        morvik::UnifiedLog::warn(kPdfCjkFontTag, QStringLiteral("prepare failed: font not accepted: ") + *copy);
    }
}

std::optional<QString> PdfCjkFontManager::extractBundledFont() const
{
    try {
        if (m_folders.cache().isEmpty()) {
            throw std::runtime_error("no cache folder");
        }
        const QString folder = m_folders.cache() + u'/' + kFolderName;
        if (!morvik::ensureFolder(folder, true)) {
            throw std::runtime_error("cannot create " + QDir::toNativeSeparators(folder).toStdString());
        }
        QFile source(m_sources.bundledFont);
        if (!source.open(QIODevice::ReadOnly)) {
            throw std::runtime_error((m_sources.bundledFont + QStringLiteral(": ") + source.errorString()).toStdString());
        }
        const QString suffix = QFileInfo(m_sources.bundledFont).suffix().toLower();
        // The engine tells font types by their extension, so the copy keeps the packaged one.
        const QString target = folder + u'/' + kFallbackBaseName + u'.' + (suffix.isEmpty() ? QStringLiteral("otf") : suffix);
        const QFileInfo existing(target);
        // A link would make the copy land wherever it points.
        if (existing.isSymLink() && !QFile::remove(target)) {
            throw std::runtime_error("cannot remove the link " + target.toStdString());
        }
        if (existing.isSymLink() || !existing.isFile() || !sameContent(target, source)) {
            copyInto(source, target);
        }
        return target;
    } catch (const std::exception &error) {
        morvik::UnifiedLog::warn(kPdfCjkFontTag, QStringLiteral("extract bundled serif failed: ") + QString::fromStdString(error.what()));
        return std::nullopt;
    }
}

} // namespace wren
