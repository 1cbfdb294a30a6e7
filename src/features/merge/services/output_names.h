#pragma once

#include <QSet>
#include <QString>

namespace vorda {

// At most `maxCodePoints` code points of `text`; never splits a surrogate pair.
QString cutToCodePoints(const QString& text, int maxCodePoints);
qsizetype codePointCount(const QString& text);

// One safe file-name component from outside input: "/", "\" and control
// characters become "_"; an empty, "." or ".." name gives `fallback`. A name
// Windows cannot create is mended: trailing dots and spaces become "_", and a
// device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, any case, any extension)
// gets a leading "_".
QString safeFileComponent(const QString& name, const QString& fallback);

// True for a name whose stem is a Windows device name.
bool isReservedDeviceName(const QString& name);

// True when `path` lies strictly inside `folder` once both are made absolute
// and cleaned.
bool liesInside(const QString& folder, const QString& path);

// True when both paths name the same file (canonical forms where they exist).
bool samePath(const QString& a, const QString& b);

// Names made unique ignoring case (full case folding, as archives are
// unpacked on case-insensitive systems): a taken name gets "_2", "_3", ...,
// its base cut so the whole stays within the limit.
class UniqueNames {
public:
    explicit UniqueNames(int maxCodePoints = 0)
        : m_max(maxCodePoints)
    {
    }
    QString take(const QString& wanted);

private:
    int m_max; // 0: no limit
    QSet<QString> m_taken;
};

} // namespace vorda
