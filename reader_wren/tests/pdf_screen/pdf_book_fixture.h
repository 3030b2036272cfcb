#pragma once

#include <QString>

namespace wren::testing {

// A generated Chinese PDF book shaped like a real one: A4 pages of wrapped
// paragraphs in an embedded face (LXGW WenKai), a heading on every tenth
// page and the page number at the foot. Every page opens with its own
// sentence (openingSentence), so a test can find and select it.
class PdfBookFixture
{
public:
    PdfBookFixture() = delete;

    static bool write(const QString &path, int pages);
    static QString openingSentence(int page);
};

} // namespace wren::testing
