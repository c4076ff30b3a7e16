#include "ui/fontfaces.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <strings.h>

namespace
{

struct FaceRow
{
    const char* face;
    const char* family;
};

// Sans faces of the instrument and the family that replaces each. DejaVu Sans
// is as wide as Verdana, so captions sized for it keep fitting.
constexpr FaceRow kFaces[] = {
    {"Verdana", "DejaVu Sans"},
    {"Kelta Lucida", "DejaVu Sans"},
    {"Kelta Tahoma", "DejaVu Sans"},
    {"Tahoma", "DejaVu Sans"},
    {"MS Shell Dlg", "DejaVu Sans"},
    {"MS Shell Dlg 2", "DejaVu Sans"},
    {"Arial", "DejaVu Sans"},
    {"Microsoft Sans Serif", "DejaVu Sans"},
    {"Courier New", "DejaVu Sans Mono"},
    {"Times New Roman", "DejaVu Serif"},
};

constexpr const char* kDefaultFamily = "DejaVu Sans";

// Em size per pixel of cell height of a family, measured once per family.
double EmPerCellPixel(const QString& family)
{
    static std::mutex mutex;
    static std::vector<std::pair<QString, double>> cache;
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [name, ratio] : cache)
        if (name == family)
            return ratio;
    double ratio = 1 / 1.164; // DejaVu Sans: ascent 0.928 + descent 0.236 em
    if (QGuiApplication::instance())
    {
        QFont probe(family);
        probe.setPixelSize(1000);
        const QFontMetricsF metrics(probe);
        const double cell = metrics.ascent() + metrics.descent();
        if (cell > 0)
            ratio = 1000 / cell;
    }
    cache.emplace_back(family, ratio);
    return ratio;
}

} // namespace

QString FontFamilyForFace(const std::string& faceName)
{
    for (const auto& row : kFaces)
        if (strcasecmp(row.face, faceName.c_str()) == 0)
            return QString::fromLatin1(row.family);
    if (faceName.empty())
        return QString::fromLatin1(kDefaultFamily);
    return QString::fromStdString(faceName);
}

QFont FontForFace(const std::string& faceName, int height, int weight)
{
    const QString family = FontFamilyForFace(faceName);
    QFont font(family);
    if (height < 0)
        font.setPixelSize(-height);
    else if (height > 0)
        font.setPixelSize(std::max(1, int(std::floor(height * EmPerCellPixel(family)))));
    if (weight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::min(weight, 1000)));
    return font;
}
