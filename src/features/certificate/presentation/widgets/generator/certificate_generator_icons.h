#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace vorda {

enum class GeneratorIcon { eye, first, previous, next, last, photo, qr, text, pdf, check, error, arrow, folder };

// Small line drawings for the generator's chips, bars and dialog titles.
QPixmap generatorPixmap(GeneratorIcon icon, const QColor& color, int size, qreal devicePixelRatio = 2.0);
QIcon generatorIcon(GeneratorIcon icon, const QColor& color, int size = 18);

} // namespace vorda
