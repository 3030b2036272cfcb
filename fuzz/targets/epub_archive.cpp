// An EPUB file as it arrives: a zip archive that may be damaged or hostile
// (lying sizes, bombs, odd names).
#include "epub_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    wrenly::fuzz::readEpub(wrenly::fuzz::bytes(data, size));
    return 0;
}
