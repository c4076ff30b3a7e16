#pragma once

#include <QFont>
#include <QString>
#include <string>

// The face names the instrument's windows ask for ("Verdana", "Kelta Lucida",
// "Kelta Tahoma", "MS Shell Dlg", ...) are not installed here; every font of
// the program is made through these two functions, which map the names to
// installed families (DejaVu, from fonts-dejavu-core).

// The installed family that stands for a face name.
QString FontFamilyForFace(const std::string& faceName);

// A font as the classic logical-font fields describe it: a positive height is
// the cell height (ascent plus descent) in pixels, a negative one the
// character height (the em size); 0 leaves the default size. Weight 0..1000,
// 0 normal.
QFont FontForFace(const std::string& faceName, int height, int weight);
