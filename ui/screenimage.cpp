#include "ui/screenimage.h"

#include <QBuffer>
#include <QByteArray>
#include <QPixmap>
#include <QWidget>

#include "platform/replacingfile.h"

namespace
{
// The picture in the given format, put in place of the file whole: a file
// that is no regular file (a FIFO, a folder) is refused, and a write that
// fails keeps the previous picture.
bool WritePicture(const QImage& picture, const std::string& path, const char* format)
{
    if (picture.isNull())
        return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, format))
        return false;
    return platform::ReplaceFileContents(path, std::string(bytes.constData(), std::size_t(bytes.size())));
}
} // namespace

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
    return WritePicture(GrabScreenPicture(client, invert), path, "JPG");
}

bool SaveScreenBitmap(QWidget* client, const std::string& programFolder, bool invert)
{
    return WritePicture(GrabScreenPicture(client, invert), programFolder + kScreenBitmapFile, "BMP");
}
