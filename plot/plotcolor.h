#pragma once

#include <QColor>

#include "core/colorref.h"

// The drawing colour of a COLORREF; kept out of colorref.h, which the model
// includes without any Qt GUI header.
inline QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
