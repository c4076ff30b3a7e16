// R7402K: the analyzer program. Everything lives in the subsystem libraries;
// this only hands control to the application object.
#include <malloc.h>

#include "app/mainwindow/orvixapp.h"

namespace
{
// Blocks at least this large (trace replies, file images) are the system's
// own mappings, handed back when freed; the allocator would otherwise raise
// the limit to the largest block freed and keep such blocks in its heaps.
constexpr int kOwnMappingBytes = 256 * 1024;
// Heaps the threads share: one per thread (two dozen) would each keep what
// its thread freed last.
constexpr int kAllocatorHeaps = 4;
} // namespace

// Sanitizer builds: fontconfig and the RPC library keep caches for the life
// of the process, which the leak checker is told. Ignored in other builds.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libtirpc\n";
}

int main(int argc, char** argv)
{
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
    mallopt(M_ARENA_MAX, kAllocatorHeaps);
    return theApp.Run(argc, argv);
}
