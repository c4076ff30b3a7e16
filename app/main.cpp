// R7402K: the analyzer program. Everything lives in the subsystem libraries;
// this only hands control to the application object.
#include "app/mainwindow/orvixapp.h"

// Sanitizer builds: fontconfig and the RPC library keep caches for the life
// of the process, which the leak checker is told. Ignored in other builds.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libtirpc\n";
}

int main(int argc, char** argv)
{
    return theApp.Run(argc, argv);
}
