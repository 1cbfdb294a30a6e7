#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

namespace vorda {

// Line icons of the Merge page that the shared set lacks, on the same
// 24-unit grid and pen.
enum class MergeIcon { Key, Swap, Eye, Tune, Save, FolderOff, Download, Info, Palette, DragHandle, Join };

QPixmap mergeIconPixmap(MergeIcon icon, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QIcon mergeIcon(MergeIcon icon, const QColor& color);

} // namespace vorda
