#pragma once

#include <QPoint>

class QPainter;

// Points of a polyline whose drawing sets the same pixels as drawing every
// point, with at most four points per run of points in one pixel column:
// within a run the line only moves up and down that column, so the run's
// first point, its extremes (in the order the line reaches them) and its last
// point cover it. Consecutive repeats of a point are dropped. out must hold n
// points; returns the number written (at most n).
int DecimatePolyline(const QPoint* in, int n, QPoint* out);

// Drops consecutive repeats of a point (charts, where runs are not columns).
int DropRepeatedPoints(const QPoint* in, int n, QPoint* out);

// Draws the polyline with the painter's pen, decimated through scratch (n
// points).
void DrawDecimatedPolyline(QPainter* dc, const QPoint* points, int n, QPoint* scratch);
