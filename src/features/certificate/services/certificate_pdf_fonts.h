#pragma once

#include <QFont>
#include <QStringList>

namespace vorda {

// The bundled font of certificate PDFs: Liberation Sans, which has
// Helvetica's metrics, so texts wrap and fit alike on every machine.
class CertificatePdfFonts {
public:
    static QString family();
    // Loads the four faces once; gives the families to ask for, the bundled
    // one first and the fallbacks for characters it lacks after it.
    static QStringList families();
    static QFont font(double pointSize, bool bold, bool italic);
};

} // namespace vorda
