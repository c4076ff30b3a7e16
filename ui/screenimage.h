#pragma once

#include <QImage>
#include <string>

class QWidget;

// Pictures of the main window's client area without the soft-key column
// (152 pixels at its right edge), as the window shows them at that moment:
// a JPEG at a path of the caller's, or "VnaImg.bmp" in the program folder
// for the print function. The print page's "Invert Image" switch inverts
// every pixel. A picture replaces the file whole (a temporary file renamed
// over it), and only a regular file; the savers say whether it was written.
constexpr int kScreenImageSoftkeyColumn = 152;
constexpr const char* kScreenBitmapFile = "VnaImg.bmp";

QImage GrabScreenPicture(QWidget* client, bool invert);
// True when the file was written.
bool SaveScreenImage(QWidget* client, const std::string& path, bool invert);
bool SaveScreenBitmap(QWidget* client, const std::string& programFolder, bool invert);
