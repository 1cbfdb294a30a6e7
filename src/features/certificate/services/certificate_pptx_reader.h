#pragma once

#include <optional>
#include <vector>

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <pugixml.hpp>

#include "features/certificate/models/certificate_element.h"

// Reading presentation XML by local names (prefixes vary between writers).
// Searches are iterative, so deeply nested parts cannot exhaust the stack.
namespace vorda::pptx {

QString localName(const char* name);
// The first element with that local name below `node`, in document order.
pugi::xml_node firstDescendant(const pugi::xml_node& node, const char* local);
std::vector<pugi::xml_node> descendants(const pugi::xml_node& node, const char* local);
// An attribute by its local name, or none.
std::optional<QString> attribute(const pugi::xml_node& node, const char* local);
// A finite decimal number, or none.
std::optional<double> number(const std::optional<QString>& text);

// A text style of one level of a presentation; none: this level does not say.
struct PlaceholderStyle {
    std::optional<CertificateTextAlign> align;
    std::optional<double> fontSize;
    std::optional<bool> isBold;
    std::optional<bool> isItalic;
    std::optional<QString> fontFamily;
    std::optional<QString> colorHex;
};

struct ThemeFonts {
    QString major = QStringLiteral("Playfair Display");
    QString minor = QStringLiteral("Montserrat");
};

using ThemeColors = QHash<QString, QString>;

struct MasterStyles {
    std::optional<PlaceholderStyle> title;
    std::optional<PlaceholderStyle> body;
    std::optional<PlaceholderStyle> other;
};

struct Bounds {
    double x = 10;
    double y = 10;
    double width = 100;
    double height = 30;
};

Bounds _extractShapeBounds(const pugi::xml_node& shape, double pageWidth, double pageHeight);
std::optional<PlaceholderStyle> _extractStyleFromTxStyle(const pugi::xml_node& style, const ThemeColors& colors,
                                                         const ThemeFonts& fonts);
std::optional<PlaceholderStyle> _extractStyleFromShape(const pugi::xml_node& shape, const ThemeColors& colors,
                                                       const ThemeFonts& fonts);
// A text or variable element, or none for a shape without text. `record` is
// the PowerPoint shape record; an incomplete one counts as absent.
std::optional<CertificateElement> _parseShapeElement(const pugi::xml_node& shape, int j, const std::optional<QVariantMap>& record,
                                                     const QHash<QString, PlaceholderStyle>& placeholderStyles,
                                                     const ThemeFonts& fonts, const MasterStyles& master, double pageWidth,
                                                     double pageHeight, const ThemeColors& colors, qint64 ms);
QString _mapFontFamily(const std::optional<QString>& family);

} // namespace vorda::pptx
