#include "ui/screenimage.h"

#include <QPixmap>
#include <QWidget>

QImage GrabScreenPicture(QWidget* client, bool invert)
{
    if (!client)
        return {};
    const int width = client->width() - kScreenImageSoftkeyColumn;
    const int height = client->height();
    if (width <= 0 || height <= 0)
        return {};
    QPixmap pixmap = client->grab(QRect(0, 0, width, height));
    // One picture pixel per screen pixel, whatever the display's scale.
    pixmap.setDevicePixelRatio(1.0);
    QImage picture = pixmap.toImage().convertToFormat(QImage::Format_RGB32);
    if (picture.width() != width || picture.height() != height)
        picture = picture.scaled(width, height);
    if (invert)
        picture.invertPixels();
    return picture;
}

bool SaveScreenImage(QWidget* client, const std::string& path, bool invert)
{
    const QImage picture = GrabScreenPicture(client, invert);
    return !picture.isNull() && picture.save(QString::fromStdString(path), "JPG");
}

bool SaveScreenBitmap(QWidget* client, const std::string& programFolder, bool invert)
{
    const QImage picture = GrabScreenPicture(client, invert);
    return !picture.isNull() &&
           picture.save(QString::fromStdString(programFolder + kScreenBitmapFile), "BMP");
}
