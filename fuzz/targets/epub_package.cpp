// The documents inside an EPUB (container, package document, cover). The input
// names the entries and the target packs them into a well-formed zip, so the
// fuzzer works on the text the parser reads instead of on checksums:
//
//   <package document, stored as OEBPS/content.opf>
//   --- <entry name>
//   <entry content>
//   ...
//
// A standard META-INF/container.xml pointing at OEBPS/content.opf is added
// when the input gives none.
#include "epub_checks.h"
#include "features/library/package_document.h"

#include <quazip.h>
#include <quazipfile.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

using Entry = std::pair<QString, QByteArray>;

const QByteArray kHeader = QByteArrayLiteral("--- ");
const QString kContainer = QStringLiteral("META-INF/container.xml");

std::vector<Entry> entriesOf(const QByteArray &input)
{
    std::vector<Entry> entries;
    QString name = QStringLiteral("OEBPS/content.opf");
    QByteArray content;
    for (QByteArray line : input.split('\n')) {
        if (line.startsWith(kHeader)) {
            entries.emplace_back(name, content.chopped(content.isEmpty() ? 0 : 1));
            name = QString::fromUtf8(line.sliced(kHeader.size()));
            content.clear();
        } else {
            content += line + '\n';
        }
    }
    entries.emplace_back(name, content.chopped(content.isEmpty() ? 0 : 1));
    // An entry without a name is no intact entry: the reader refuses such an
    // archive whole. A zip name is a C string, so a NUL would end it early.
    std::erase_if(entries, [](const Entry &e) { return e.first.isEmpty() || e.first.contains(QChar(u'\0')); });
    if (std::none_of(entries.begin(), entries.end(), [](const Entry &e) { return e.first == kContainer; })) {
        entries.insert(entries.begin(),
                       {kContainer, QByteArrayLiteral("<?xml version=\"1.0\"?><container version=\"1.0\"><rootfiles>"
                                                      "<rootfile full-path=\"OEBPS/content.opf\"/></rootfiles></container>")});
    }
    return entries;
}

std::optional<QByteArray> zipOf(const std::vector<Entry> &entries)
{
    QBuffer buffer;
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdCreate)) {
        return std::nullopt;
    }
    for (const auto &[name, content] : entries) {
        QuaZipFile file(&zip);
        // Stored, not deflated: the reader's work is the point, not zlib's.
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name), nullptr, 0, 0, 0)) {
            return std::nullopt;
        }
        file.write(content);
        file.close();
    }
    zip.close();
    return buffer.data();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::vector<Entry> entries = entriesOf(wrenly::fuzz::bytes(data, size));
    const std::optional<QByteArray> archive = zipOf(entries);
    if (!archive) {
        return 0;
    }
    const std::optional<wren::EpubMetadata> metadata = wrenly::fuzz::readEpub(*archive);
    // Every entry is within the caps and intact, so the only refusal is a
    // container that names no package document the archive holds.
    const auto container = std::find_if(entries.begin(), entries.end(), [](const Entry &e) { return e.first == kContainer; });
    const std::optional<QString> packagePath = wren::PackageDocument::rootfilePath(QString::fromUtf8(container->second));
    const bool holdsPackage = packagePath && std::any_of(entries.begin(), entries.end(), [&](const Entry &e) {
                                  return e.first == *packagePath;
                              });
    FUZZ_CHECK(metadata.has_value() == holdsPackage);
    if (!metadata) {
        return 0;
    }
    if (metadata->coverBytes) {
        FUZZ_CHECK(std::any_of(entries.begin(), entries.end(),
                               [&](const Entry &e) { return e.second == *metadata->coverBytes; }));
    }
    return 0;
}
