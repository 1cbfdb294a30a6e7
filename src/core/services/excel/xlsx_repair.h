#pragma once

#include <QByteArray>

namespace vorda::xlsx {

// Mends two defects some readers refuse: custom number formats that redefine
// built-in ids (0 to 163) are removed from xl/styles.xml, and a missing
// xl/sharedStrings.xml is added empty. Gives the input bytes back unchanged
// when nothing needs mending or anything goes wrong; never raises.
QByteArray repairPackage(const QByteArray& bytes);

// The styles text with number formats of id 163 or less removed (attributes
// in any order, codes holding "/" or ">"), the count set to what is left and
// an emptied container dropped. Gives the input when nothing was removed.
QByteArray removeBuiltinNumberFormats(const QByteArray& styles);

} // namespace vorda::xlsx
