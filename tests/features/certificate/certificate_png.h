#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace vorda::test {

// A small PNG of one colour, for pictures, photos and backgrounds.
inline QByteArray pngBytes(int width = 4, int height = 3, QColor color = QColor(16, 124, 65))
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace vorda::test
