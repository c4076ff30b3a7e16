// Fontconfig keeps its configuration cache for the life of the process, and
// the widget application that the main-window tests keep for the whole test
// program holds its colour map and style objects until exit; the leak checker
// of sanitizer builds is told so. Ignored in other builds.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n"
           "leak:QColormap::initialize\n"
           "leak:QApplicationPrivate::initialize\n";
}
