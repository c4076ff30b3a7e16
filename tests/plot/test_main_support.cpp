#include <QCoreApplication>
#include <QDir>
#include <cstdlib>

#include "plottest.h"

std::string ArtifactFolder()
{
    // The build folder: the one above the test programs.
    const char* bin = std::getenv("ORVIX_BIN_DIR");
    QDir dir(bin ? QString::fromLocal8Bit(bin) : QCoreApplication::applicationDirPath());
    dir.cdUp();
    dir.mkpath("artifacts/plot");
    return dir.absoluteFilePath("artifacts/plot").toStdString();
}

// Fontconfig keeps its configuration and pattern caches for the life of the
// process; the leak checker would report them once text has been drawn.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
