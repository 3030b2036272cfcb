// Runs a fuzz target over saved inputs without the fuzzing engine: every file
// below the folders given, in name order. A missing folder counts as empty, but
// finding no input at all fails, so a broken seed script cannot pass unnoticed.
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv)
{
    QStringList folders;
    for (int i = 1; i < argc; ++i) {
        folders.append(QString::fromLocal8Bit(argv[i]));
    }
    LLVMFuzzerInitialize(&argc, &argv);
    int count = 0;
    for (const QString &folder : folders) {
        QStringList files;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files.append(it.next());
        }
        std::sort(files.begin(), files.end());
        for (const QString &path : files) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(path));
                return 1;
            }
            const QByteArray input = file.readAll();
            std::fprintf(stderr, "input %s (%lld bytes)\n", qPrintable(path), static_cast<long long>(input.size()));
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
            ++count;
        }
    }
    std::fprintf(stderr, "%d inputs passed\n", count);
    return count > 0 ? 0 : 1;
}
