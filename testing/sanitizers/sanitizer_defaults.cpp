// Runtime options of the sanitizers, linked into every program of a sanitizer build (see
// cmake/WrenlySanitizers.cmake), so a test or the app run by hand from the build folder behaves
// as under ctest. ASAN_OPTIONS, UBSAN_OPTIONS and LSAN_OPTIONS from the environment still win,
// key by key.

#define WRENLY_SANITIZER_CALLBACK extern "C" __attribute__((visibility("default"), used))

// A finding ends the process with a failure, so the test that caused it fails.
WRENLY_SANITIZER_CALLBACK const char *__asan_default_options()
{
    return "check_initialization_order=1:strict_init_order=1:detect_stack_use_after_return=1";
}

// Without halt_on_error a report is printed and the test passes all the same.
WRENLY_SANITIZER_CALLBACK const char *__ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1";
}

WRENLY_SANITIZER_CALLBACK const char *__lsan_default_options()
{
    return "suppressions=" WRENLY_LSAN_SUPPRESSIONS;
}

// Libraries stay loaded for the life of the process. Mesa unloads its software GL driver before
// the process exits; the leak check, which runs last, then cannot see the driver's globals and
// reports the blocks they pointed to as leaks in an "unknown module". Libraries that stay mapped
// also keep the frames of every report readable.
WRENLY_SANITIZER_CALLBACK int dlclose(void *)
{
    return 0;
}
