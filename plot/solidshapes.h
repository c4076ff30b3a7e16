#pragma once

#include <QPoint>
#include <functional>

#include "plot/plotcolor.h"

class QPainter;

// Small shapes of solid, unsmoothed lines (marker triangles, arrows) that a
// paint draws at many places. Such a shape sets the same pixels to the pen's
// colour wherever it stands and whatever is under it, so each is drawn once
// per pen through the painter into a kept set of pixels, and afterwards
// those pixels are set directly. Where that would not give what the painter
// gives (a device other than a plain image, transformed, blended or
// smoothed painting, a shape the clip or the image's edge cuts) the painter
// draws the shape itself.
namespace SolidShapes
{
// Draws a shape with a solid pen of the given width and colour whose line
// ends leave out their last pixel (CPlotPen). `draw` draws it through a
// painter holding that pen with its anchor at the given point; `shape` names
// it: one name, one set of pixels about the anchor.
void Draw(QPainter* dc, int shape, QPoint anchor, int width, COLORREF color,
          const std::function<void(QPainter*, QPoint)>& draw);

// Works out once, for the shapes a pass draws through one painter, whether
// and where they may be set directly. While a scope stands, the painter's
// transform, clip, composition, opacity and smoothing must stay as they were
// (a save and restore around other drawing is fine). Scopes do not nest.
class Scope
{
  public:
    explicit Scope(QPainter* dc);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

// Shapes kept by the calling thread; empties its store.
std::size_t KeptCount();
void Clear();
// Off, every shape is drawn by the painter (tests compare the two); on by
// default. Per thread.
void SetKeeping(bool on);
} // namespace SolidShapes
