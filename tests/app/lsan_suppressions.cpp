// Fontconfig keeps its configuration cache for the life of the process; the
// leak checker of sanitizer builds is told so. Ignored in other builds.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}
