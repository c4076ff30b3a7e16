/*
 * Cuts a picture into page-wide strips, and holds one process-wide spooler pointer, atomic so
 * threads can swap and read it.
 */
#include "platform/printspooler.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace platform
{
namespace
{
std::atomic<CPrintSpooler*> g_spooler{nullptr};
} // namespace

std::vector<PrintTile> TilePicture(int width, int height, int pageWidth, double rx, double ry)
{
    std::vector<PrintTile> tiles;
    // Written as !(rx > 0) so that a NaN scale gives no pages either.
    if (width <= 0 || height <= 0 || pageWidth <= 0 || !(rx > 0) || !(ry > 0))
        return tiles;
    // Picture columns per page; at least one, so that every page advances.
    const int perPage = std::max(1, int(std::floor(pageWidth / rx)));
    const int dstHeight = int(height * ry);
    for (int x = 0; x < width; x += perPage)
    {
        const int w = std::min(perPage, width - x);
        // Width 1000, pageWidth 600, rx 2: pages start at columns 0, 300, 600, 900; the last is
        // 200 wide.
        tiles.push_back({x, w, height, std::min(pageWidth, int(std::lround(w * rx))), dstHeight});
    }
    return tiles;
}

CPrintSpooler* PrintSpooler()
{
    return g_spooler.load();
}

void SetPrintSpooler(CPrintSpooler* spooler)
{
    g_spooler = spooler;
}

} // namespace platform
