#include <QDir>
#include <cstdlib>

#include "plottest.h"

std::string ArtifactFolder()
{
    const char* bin = std::getenv("ORVIX_BIN_DIR");
    QDir dir(bin ? QString::fromLocal8Bit(bin) + "/.." : QDir::currentPath());
    dir.mkpath("artifacts/plot");
    return dir.absoluteFilePath("artifacts/plot").toStdString();
}
