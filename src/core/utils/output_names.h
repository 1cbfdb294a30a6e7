#pragma once

#include <QSet>
#include <QString>

namespace vorda {

// At most `maxCodePoints` code points of `text`; never splits a surrogate pair.
QString cutToCodePoints(const QString& text, int maxCodePoints);
qsizetype codePointCount(const QString& text);

// The longest output file name, in bytes of UTF-8, extension included: well
// inside the 255 bytes of common file systems, with room for a "_2".
inline constexpr int kMaxNameBytes = 200;

// At most `maxBytes` bytes of `text` as UTF-8; never splits a character.
QString cutToUtf8Bytes(const QString& text, int maxBytes);

// True for the invisible characters that reorder text (U+202E and its kin):
// in a file name they disguise its extension.
bool isBidiControl(char16_t c);

// One safe file-name component from outside input, used for every output
// file and archive entry: "/", "\" and control characters become "_",
// bidirectional controls are dropped; an empty, "." or ".." name gives
// `fallback`. Leading dots become "_" (no hidden files). A name Windows cannot
// create is mended: trailing dots and spaces become "_", and a device name
// (CON, PRN, AUX, NUL, COM1-9, LPT1-9, any case, any extension) gets a leading
// "_". The result holds at most `maxBytes` bytes of UTF-8: callers that add an
// extension pass kMaxNameBytes less its size.
QString safeFileComponent(const QString& name, const QString& fallback, int maxBytes = kMaxNameBytes);

// Raises VordaError when `path` names a file no common file system can create
// (a name over 255 bytes, a path over 4,095): checked for every output before
// the first is written.
void checkCreatablePath(const QString& path);

// True for a name whose stem is a Windows device name.
bool isReservedDeviceName(const QString& name);

// True when `path` lies strictly inside `folder` once both are made absolute
// and cleaned.
bool liesInside(const QString& folder, const QString& path);

// True when both paths name the same file (canonical forms where they exist).
bool samePath(const QString& a, const QString& b);

// Names made unique ignoring case (full case folding, as archives are
// unpacked on case-insensitive systems): a taken name gets "_2", "_3", ...,
// its base cut so the whole stays within both limits.
class UniqueNames {
public:
    explicit UniqueNames(int maxCodePoints = 0, int maxBytes = kMaxNameBytes)
        : m_max(maxCodePoints)
        , m_maxBytes(maxBytes)
    {
    }
    QString take(const QString& wanted);

private:
    int m_max; // 0: no limit
    int m_maxBytes; // 0: no limit
    QSet<QString> m_taken;
};

} // namespace vorda
