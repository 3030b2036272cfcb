#include "library_text.h"

namespace wren {

const QRegularExpression &scriptWhiteSpaceRuns()
{
    static const QRegularExpression runs(
        QStringLiteral(R"re([\s\x{00A0}\x{1680}\x{2000}-\x{200A}\x{2028}\x{2029}\x{202F}\x{205F}\x{3000}\x{FEFF}]+)re"),
        QRegularExpression::UseUnicodePropertiesOption);
    return runs;
}

} // namespace wren
