#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Shared by every fuzz target: the process set-up the fuzzing engine runs once
// (LLVMFuzzerInitialize, defined in fuzz_support.cpp) and the checks of a
// parser's own promises, which end the process so the engine keeps the input.
namespace wrenly::fuzz {

// A private folder of this process, removed at exit.
QString scratchDir();

QByteArray bytes(const uint8_t *data, size_t size);
// The input as text the way outside text reaches the app: malformed UTF-8 becomes U+FFFD.
QString text(const uint8_t *data, size_t size);

// Text as XML element content: markup characters and carriage returns (which
// a reader would turn into line feeds) as references.
QString xmlEscaped(const QString &text);

[[noreturn]] void fail(const char *file, int line, const char *what);

} // namespace wrenly::fuzz

#define FUZZ_CHECK(condition) \
    ((condition) ? void() : ::wrenly::fuzz::fail(__FILE__, __LINE__, #condition))
