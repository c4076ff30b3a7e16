#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <string>

#include "plot/graphview.h"

// One application object for every widget test of the folder.
inline void EnsurePlotApp()
{
    static int argc = 1;
    static char name[] = "test_plot";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance())
        new QApplication(argc, argv);
}

inline QColor Px(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

inline bool IsColor(const QImage& image, int x, int y, COLORREF c)
{
    return image.pixelColor(x, y) == ToQColor(c);
}

inline QImage BlackImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    return image;
}

// Folder the tests save their pictures to (the build folder).
std::string ArtifactFolder();
