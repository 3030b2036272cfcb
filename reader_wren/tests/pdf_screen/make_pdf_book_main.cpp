#include "pdf_book_fixture.h"

#include <QGuiApplication>

#include <cstdio>

// Writes a generated Chinese PDF book for the screenshots and the benchmarks:
//   wrenly_make_pdf_book <file.pdf> <pages>
int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = false;
    const int pages = args.size() == 3 ? args[2].toInt(&ok) : 0;
    if (!ok || pages < 1) {
        std::fprintf(stderr, "usage: wrenly_make_pdf_book <file.pdf> <pages>\n");
        return 2;
    }
    return wren::testing::PdfBookFixture::write(args[1], pages) ? 0 : 1;
}
