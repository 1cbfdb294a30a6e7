#pragma once

#include <QFont>
#include <QStringList>

namespace vorda {

// The fonts certificate texts are set in, on the canvas and in the PDF
// alike: each design family's own bundled face, so both lay a text out in
// the same glyphs and break it at the same words on every machine.
class CertificatePdfFonts {
public:
    // Registers every bundled font file once per run (later calls are free);
    // gives the families they hold.
    static QStringList registerBundled();
    // The bundled family that draws a design family: "Times New Roman" is
    // set in Liberation Serif, a family we do not bundle in Montserrat.
    static QString family(const QString& designFamily);
    // The family to ask for first, then the fallbacks for characters it lacks.
    static QStringList families(const QString& designFamily);
    static QFont font(const QString& designFamily, double pointSize, bool bold, bool italic);
};

} // namespace vorda
