/*
 * Fills an empty QImage from the Qt resources; true means the resource opened, even when its bytes
 * gave no image.
 */
#include "ui/imageresource.h"

#include <QFile>
#include <QImage>

bool LoadImageResource(QImage* image, unsigned id, const char* type)
{
    if (!image || !image->isNull() || !type)
        return false;
    QFile resource(QStringLiteral(":/%1/%2").arg(QString::fromLatin1(type)).arg(id));
    if (!resource.open(QIODevice::ReadOnly))
        return false;
    image->loadFromData(resource.readAll());
    return true;
}
