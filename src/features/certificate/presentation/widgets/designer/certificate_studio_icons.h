#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include "features/certificate/models/certificate_element.h"

namespace vorda {

// Line icons of the studio's bars and panels, drawn on a 16-unit grid.
enum class StudioIcon {
    text, braces, picture, portrait, pen, qr,
    undo, redo, minus, plus, grid, keyboard, layers, sliders,
    cards, save, dots, eye, eyeOff, lockOpen, lockClosed, close,
    copy, bin, swap, folder, upload, download, refresh,
    bold, italic, alignLeft, alignCenter, alignRight,
    landscape, portraitFrame, info, check, sparkle, document, badge, slides, centreH, centreV,
};

QIcon studioIcon(StudioIcon icon, const QColor& color);
QPixmap studioPixmap(StudioIcon icon, const QColor& color, int size);
// The icon of an element kind, shared by the layers list and the properties header.
StudioIcon elementTypeIcon(CertificateElementType type);

} // namespace vorda
