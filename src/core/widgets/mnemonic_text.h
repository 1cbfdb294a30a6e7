#pragma once

#include <QString>

namespace vorda {

// Buttons, check boxes, menu entries, tabs and group titles read a single "&"
// as the marker of a keyboard shortcut: it vanishes and underlines the next
// letter. Every text they show from the strings, presets or user data passes
// through here so that "Simpan & Tutup" stays as written.
QString mnemonicSafe(QString text);

} // namespace vorda
