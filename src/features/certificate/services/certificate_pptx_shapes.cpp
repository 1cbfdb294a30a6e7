// Text shapes of a slide: bounds, the inherited style levels, placeholder forms.
#include "features/certificate/services/certificate_pptx_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QRegularExpression>

namespace vorda::pptx {

namespace {

// Slide records give geometry in points, while elements use millimetres: 72 pt make 25.4 mm, so
// 144 pt become 50.8 mm.
constexpr double kMmPerPt = 25.4 / 72.0;

// The upper bound is applied first and the lower one last, so lo wins when hi is smaller:
// clampTo(50, 1, 0) gives 1. std::clamp has undefined behaviour for such a reversed range, which a
// tiny page could produce.
double clampTo(double value, double lo, double hi)
{
    return std::max(lo, std::min(value, hi));
}

// An empty result means "nothing usable said here", not "left". Justified and other values end
// there too, so callers can go on to the next style level.
std::optional<CertificateTextAlign> alignFrom(const pugi::xml_node& node)
{
    const auto algn = attribute(node, "algn");
    if (algn == QStringLiteral("l"))
        return CertificateTextAlign::left;
    if (algn == QStringLiteral("r"))
        return CertificateTextAlign::right;
    if (algn == QStringLiteral("ctr"))
        return CertificateTextAlign::center;
    return std::nullopt;
}

// Three outcomes matter: b="0" must be able to switch off inherited bold, whereas a missing
// attribute must leave the inherited value alone.
std::optional<bool> flagFrom(const pugi::xml_node& node, const char* name)
{
    const auto value = attribute(node, name);
    if (value == QStringLiteral("1") || value == QStringLiteral("true"))
        return true;
    if (value == QStringLiteral("0") || value == QStringLiteral("false"))
        return false;
    return std::nullopt;
}

// Gives exactly six upper-case digits or nothing: "#1a2b3c" becomes "1A2B3C", while a three-digit
// or eight-digit form is rejected.
std::optional<QString> sixHex(const QString& value)
{
    QString hex = value;
    hex.remove(QLatin1Char('#'));
    hex = hex.toUpper();
    static const QRegularExpression valid(QStringLiteral("^[0-9A-F]{6}$"));
    // Colours reach XML writers and the page later: only real colours pass.
    if (!valid.match(hex).hasMatch())
        return std::nullopt;
    return hex;
}

// Character properties of a defRPr or rPr element, over what was found before.
void readCharacter(const pugi::xml_node& props, const ThemeColors& colors, const ThemeFonts& fonts, PlaceholderStyle& style)
{
    // Callers pass lookup results straight in, so an absent element arrives as a null node and
    // leaves the style untouched.
    if (!props)
        return;
    // Sizes are stored in hundredths of a point, so sz="1800" gives 18. Like the properties below,
    // it is written only when present, which lets one style object collect values over several
    // calls.
    if (const auto size = number(attribute(props, "sz")))
        style.fontSize = *size / 100.0;
    if (const auto bold = flagFrom(props, "b"))
        style.isBold = bold;
    if (const auto italic = flagFrom(props, "i"))
        style.isItalic = italic;
    if (const auto latin = firstDescendant(props, "latin")) {
        // "+mj-lt" and "+mn-lt" are references to the theme's major and minor Latin fonts, not
        // font names, so they are resolved here. An empty typeface keeps the font found before.
        const QString face = attribute(latin, "typeface").value_or(QString());
        if (face == QStringLiteral("+mj-lt"))
            style.fontFamily = fonts.major;
        else if (face == QStringLiteral("+mn-lt"))
            style.fontFamily = fonts.minor;
        else if (!face.isEmpty())
            style.fontFamily = face;
    }
    const auto rgb = firstDescendant(props, "srgbClr");
    const QString rgbValue = rgb ? attribute(rgb, "val").value_or(QString()) : QString();
    // A direct RGB value takes precedence. Once one is present the scheme colour is not consulted,
    // even if the value is malformed; the earlier colour then stays.
    if (!rgbValue.isEmpty()) {
        if (const auto hex = sixHex(rgbValue))
            style.colorHex = hex;
    } else if (const auto scheme = firstDescendant(props, "schemeClr")) {
        // A scheme name that the theme map does not hold leaves the earlier colour in place.
        const auto found = colors.constFind(attribute(scheme, "val").value_or(QString()));
        if (found != colors.constEnd())
            style.colorHex = *found;
    }
}

// The first list level's alignment and character look.
void readLevel(const pugi::xml_node& level, const ThemeColors& colors, const ThemeFonts& fonts, PlaceholderStyle& style)
{
    // Alignment is assigned even when absent, unlike the character properties, so this expects a
    // style that has no alignment yet. Both callers pass a fresh one.
    style.align = alignFrom(level);
    readCharacter(firstDescendant(level, "defRPr"), colors, fonts, style);
}

// The list order is the precedence. The test is for presence, not for the value, so an explicit
// false for bold wins over a true further down the list.
template <class T>
std::optional<T> firstOf(std::initializer_list<std::optional<T>> levels)
{
    for (const auto& level : levels) {
        if (level)
            return level;
    }
    return std::nullopt;
}

// One slide record after checking. Geometry and font size are in points; align 2 is centre, 3 is
// right and any other number is read as left.
struct Record {
    double left = 0, top = 0, width = 0, height = 0, fontSize = 0;
    QString fontName;
    bool isBold = false, isItalic = false;
    int align = 1;
    std::optional<QString> colorHex;
};

// A missing key gives an invalid variant and text such as "nan" converts to a non-finite number;
// both count as no value.
std::optional<double> finiteNumber(const QVariant& value)
{
    bool ok = false;
    const double d = value.toDouble(&ok);
    if (!ok || !std::isfinite(d) || !value.isValid())
        return std::nullopt;
    return d;
}

// A record without usable geometry or size is treated as absent for that
// shape, so one odd text range cannot end the reading of every later shape.
std::optional<Record> usableRecord(const std::optional<QVariantMap>& map)
{
    if (!map)
        return std::nullopt;
    const auto left = finiteNumber(map->value(QStringLiteral("leftPt")));
    const auto top = finiteNumber(map->value(QStringLiteral("topPt")));
    const auto width = finiteNumber(map->value(QStringLiteral("widthPt")));
    const auto height = finiteNumber(map->value(QStringLiteral("heightPt")));
    const auto size = finiteNumber(map->value(QStringLiteral("fontSize")));
    if (!left || !top || !width || !height || !size)
        return std::nullopt;
    Record r;
    r.left = *left;
    r.top = *top;
    r.width = *width;
    r.height = *height;
    r.fontSize = *size;
    // From here on missing entries are tolerated: an absent name becomes empty, absent flags
    // become false and an absent alignment becomes 0, which later reads as left.
    r.fontName = map->value(QStringLiteral("fontName")).toString();
    r.isBold = map->value(QStringLiteral("isBold")).toBool();
    r.isItalic = map->value(QStringLiteral("isItalic")).toBool();
    r.align = map->value(QStringLiteral("align")).toInt();
    const QString color = map->value(QStringLiteral("colorHex")).toString();
    // A malformed colour becomes none rather than rejecting the record, and the element then gets
    // the default 1A1A1A.
    if (!color.isEmpty())
        r.colorHex = sixHex(color);
    return r;
}

// Joins all direct text and CDATA pieces, because a parser may split one element's text into
// several nodes, for example around a CDATA section.
QString innerText(const pugi::xml_node& node)
{
    QString text;
    for (const auto& child : node.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += QString::fromUtf8(child.value());
    }
    return text;
}

} // namespace

// Prefixes are chosen by the writer of the XML, so names are compared without them: "a:off" and
// "off" both give "off".
QString localName(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return QString::fromUtf8(colon ? colon + 1 : name);
}

namespace {

// The same prefix rule as localName, but compared on the raw bytes so that tree walks build no
// QString for every node visited.
bool hasLocalName(const pugi::xml_node& node, const char* local)
{
    const char* name = node.name();
    const char* colon = std::strrchr(name, ':');
    return std::strcmp(colon ? colon + 1 : name, local) == 0;
}

} // namespace

// Depth-first search in document order that excludes the starting node. It uses its own stack, so
// deep nesting does not consume the call stack. A null start node has no children and yields a
// null node, which lets lookups be chained without a check between them.
pugi::xml_node firstDescendant(const pugi::xml_node& node, const char* local)
{
    std::vector<pugi::xml_node> stack;
    // Children are pushed last to first so that the first child is popped first; pushing them
    // forwards would return the last match among siblings.
    for (auto child = node.last_child(); child; child = child.previous_sibling())
        stack.push_back(child);
    while (!stack.empty()) {
        const pugi::xml_node current = stack.back();
        stack.pop_back();
        if (current.type() != pugi::node_element)
            continue;
        if (hasLocalName(current, local))
            return current;
        for (auto child = current.last_child(); child; child = child.previous_sibling())
            stack.push_back(child);
    }
    return {};
}

// Walks in the same order as firstDescendant but goes on below a match too, so nested elements of
// the same name are also returned, the outer one before the inner one.
std::vector<pugi::xml_node> descendants(const pugi::xml_node& node, const char* local)
{
    std::vector<pugi::xml_node> found;
    std::vector<pugi::xml_node> stack;
    for (auto child = node.last_child(); child; child = child.previous_sibling())
        stack.push_back(child);
    while (!stack.empty()) {
        const pugi::xml_node current = stack.back();
        stack.pop_back();
        if (current.type() != pugi::node_element)
            continue;
        if (hasLocalName(current, local))
            found.push_back(current);
        for (auto child = current.last_child(); child; child = child.previous_sibling())
            stack.push_back(child);
    }
    return found;
}

// Matches by local name and returns the first hit. An attribute that is present but empty gives an
// empty string, which differs from none.
std::optional<QString> attribute(const pugi::xml_node& node, const char* local)
{
    for (const auto& attr : node.attributes()) {
        const char* name = attr.name();
        const char* colon = std::strrchr(name, ':');
        if (std::strcmp(colon ? colon + 1 : name, local) == 0)
            return QString::fromUtf8(attr.value());
    }
    return std::nullopt;
}

// Accepts none so that it can wrap attribute() directly; absent, unparsable and non-finite text
// all come out as none.
std::optional<double> number(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->trimmed().toDouble(&ok);
    // "nan" and "inf" parse as numbers; they are no size.
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Reads the shape's own position and size in page millimetres. Without an xfrm, or for parts it
// does not give, the defaults of Bounds stay.
Bounds _extractShapeBounds(const pugi::xml_node& shape, double pageWidth, double pageHeight)
{
    Bounds b;
    const auto xfrm = firstDescendant(shape, "xfrm");
    if (!xfrm)
        return b;
    if (const auto off = firstDescendant(xfrm, "off")) {
        // Offsets are in EMU, 36000 to the millimetre: x="3600000" gives 100. A negative offset is
        // moved to 0 and one beyond the page to its edge.
        if (const auto x = number(attribute(off, "x")))
            b.x = clampTo(*x / 36000.0, 0, pageWidth);
        if (const auto y = number(attribute(off, "y")))
            b.y = clampTo(*y / 36000.0, 0, pageHeight);
    }
    if (const auto ext = firstDescendant(xfrm, "ext")) {
        const auto cx = number(attribute(ext, "cx"));
        const auto cy = number(attribute(ext, "cy"));
        // A missing, zero or negative extent falls back to 100 by 30 mm, while a tiny positive one
        // is kept and raised to 1 mm: cx="18000" is 0.5 mm and becomes 1.
        b.width = cx && *cx > 0 ? clampTo(*cx / 36000.0, 1, pageWidth) : 100;
        b.height = cy && *cy > 0 ? clampTo(*cy / 36000.0, 1, pageHeight) : 30;
    }
    return b;
}

// Only the first list level is read. None means the style has no such level, as opposed to a level
// that sets nothing.
std::optional<PlaceholderStyle> _extractStyleFromTxStyle(const pugi::xml_node& style, const ThemeColors& colors,
                                                         const ThemeFonts& fonts)
{
    const auto level = firstDescendant(style, "lvl1pPr");
    if (!level)
        return std::nullopt;
    PlaceholderStyle result;
    readLevel(level, colors, fonts, result);
    return result;
}

// Combines two sources within one shape: level 1 of its list style, then the properties of its
// first paragraph. A shape with a text body but no style settings gives an empty style, not none.
std::optional<PlaceholderStyle> _extractStyleFromShape(const pugi::xml_node& shape, const ThemeColors& colors,
                                                       const ThemeFonts& fonts)
{
    const auto body = firstDescendant(shape, "txBody");
    if (!body)
        return std::nullopt;
    PlaceholderStyle result;
    if (const auto list = firstDescendant(body, "lstStyle")) {
        if (const auto level = firstDescendant(list, "lvl1pPr"))
            readLevel(level, colors, fonts, result);
    }
    if (const auto paragraph = firstDescendant(body, "p")) {
        if (const auto props = firstDescendant(paragraph, "pPr")) {
            // The paragraph's alignment replaces the one from the list style when it names one.
            if (const auto align = alignFrom(props))
                result.align = align;
            // Read into a separate style because the merge below follows two different rules;
            // reading straight into the result would let every property replace.
            PlaceholderStyle own;
            readCharacter(firstDescendant(props, "defRPr"), colors, fonts, own);
            // Bold and italic replace; size, font and colour only fill gaps.
            if (own.isBold)
                result.isBold = own.isBold;
            if (own.isItalic)
                result.isItalic = own.isItalic;
            if (!result.fontSize)
                result.fontSize = own.fontSize;
            if (!result.fontFamily)
                result.fontFamily = own.fontFamily;
            if (!result.colorHex)
                result.colorHex = own.colorHex;
        }
    }
    return result;
}

// Turns one shape into a text or variable element, or none when it has no paragraphs or only blank
// text. Geometry starts from the XML and may be replaced by the record; the look comes wholly from
// the record if there is a usable one, otherwise from the XML style levels.
std::optional<CertificateElement> _parseShapeElement(const pugi::xml_node& shape, int j, const std::optional<QVariantMap>& recordMap,
                                                     const QHash<QString, PlaceholderStyle>& placeholderStyles,
                                                     const ThemeFonts& fonts, const MasterStyles& master, double pageWidth,
                                                     double pageHeight, const ThemeColors& colors, qint64 ms)
{
    Bounds bounds = _extractShapeBounds(shape, pageWidth, pageHeight);
    const std::optional<Record> record = usableRecord(recordMap);
    // A record box must exceed 1 mm (about 2.83 pt) both ways to replace the XML bounds. A smaller
    // one loses only its geometry; its font, colour and alignment are still used below.
    if (record && record->width * kMmPerPt > 1 && record->height * kMmPerPt > 1) {
        bounds.x = clampTo(record->left * kMmPerPt, 0, pageWidth);
        bounds.y = clampTo(record->top * kMmPerPt, 0, pageHeight);
        bounds.width = clampTo(record->width * kMmPerPt, 1, pageWidth);
        bounds.height = clampTo(record->height * kMmPerPt, 1, pageHeight);
    }

    const std::vector<pugi::xml_node> paragraphs = descendants(shape, "p");
    if (paragraphs.empty())
        return std::nullopt;

    std::optional<QString> phType, phIndex;
    if (const auto ph = firstDescendant(shape, "ph")) {
        phType = attribute(ph, "type");
        phIndex = attribute(ph, "idx");
    }
    // An empty optional compares unequal to any string, so a shape without a placeholder type is
    // simply no title.
    const bool isTitle = phType == QStringLiteral("title") || phType == QStringLiteral("ctrTitle");
    std::optional<PlaceholderStyle> placeholder;
    auto lookup = [&](const QString& key) {
        const auto found = placeholderStyles.constFind(key);
        return found == placeholderStyles.constEnd() ? std::optional<PlaceholderStyle>() : std::optional<PlaceholderStyle>(*found);
    };
    // The key form depends on what the placeholder states: type "body" with index 1 looks up
    // "body_1", an index alone "idx_1", a type alone "body". The map's keys must be built the same
    // way. A miss leaves this level empty, so the master style decides.
    if (phType && phIndex)
        placeholder = lookup(*phType + QLatin1Char('_') + *phIndex);
    else if (phIndex)
        placeholder = lookup(QStringLiteral("idx_") + *phIndex);
    else if (phType)
        placeholder = lookup(*phType);
    const std::optional<PlaceholderStyle> fallback =
        isTitle ? master.title : (phType == QStringLiteral("body") ? master.body : master.other);

    // Shrink-to-fit factor in thousandths of a percent: 62500 means 62.5 %.
    std::optional<double> fontScale;
    if (const auto autofit = firstDescendant(shape, "normAutofit"))
        fontScale = number(attribute(autofit, "fontScale"));

    // One style is carried through all paragraphs and runs, since an element has a single look.
    // The last stated value wins: runs of 24 pt and then 12 pt give 12, and a run that states no
    // size changes nothing.
    PlaceholderStyle walk;
    QStringList lines;
    for (const auto& paragraph : paragraphs) {
        if (const auto props = firstDescendant(paragraph, "pPr")) {
            if (const auto align = alignFrom(props))
                walk.align = align;
            readCharacter(firstDescendant(props, "defRPr"), colors, fonts, walk);
        }
        QString text;
        for (const auto& run : descendants(paragraph, "r")) {
            readCharacter(firstDescendant(run, "rPr"), colors, fonts, walk);
            for (const auto& t : descendants(run, "t")) {
                const QString piece = innerText(t);
                if (!piece.isEmpty())
                    text += piece;
            }
        }
        // Paragraphs without text add no line, so blank lines between paragraphs disappear.
        if (!text.isEmpty())
            lines.append(text);
    }
    QString text = lines.join(QLatin1Char('\n')).trimmed();
    if (text.isEmpty())
        return std::nullopt;

    // Two placeholder spellings are accepted. The Unicode option widens \s to spaces such as the
    // no-break space, while the letters allowed stay a to z.
    static const QRegularExpression doubled(QStringLiteral("\\{\\{([a-zA-Z0-9_\\s\\-]+)\\}\\}"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression bracketed(QStringLiteral("\\[([a-zA-Z0-9_\\s\\-]+)\\]"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    // Copies the text between matches unchanged and puts the trimmed name in single braces: "Halo
    // {{ nama }}, [kelas]" becomes "Halo {nama}, {kelas}" after both passes.
    auto rewrite = [](const QString& input, const QRegularExpression& pattern) -> QString {
        QString out;
        qsizetype last = 0;
        for (auto it = pattern.globalMatch(input); it.hasNext();) {
            const auto m = it.next();
            out += input.mid(last, m.capturedStart() - last) + QLatin1Char('{') + m.captured(1).trimmed() + QLatin1Char('}');
            last = m.capturedEnd();
        }
        // Appends what follows the last match; with no match at all this is the whole input.
        return out + input.mid(last);
    };
    text = rewrite(rewrite(text, doubled), bracketed);

    CertificateElement e;
    // The record already holds measured values, so it is not mixed with the XML levels, and the
    // shrink factor is not applied to its size.
    if (record) {
        e.fontSize = clampTo(record->fontSize, 6, 96);
        e.fontFamily = _mapFontFamily(record->fontName);
        e.isBold = record->isBold;
        e.isItalic = record->isItalic;
        e.textAlign = record->align == 2 ? CertificateTextAlign::center
                                         : (record->align == 3 ? CertificateTextAlign::right : CertificateTextAlign::left);
        e.colorHex = record->colorHex.value_or(QStringLiteral("1A1A1A"));
    } else {
        // Resolves one property at a time from the runs, then the placeholder, then the master
        // style. Bold may therefore come from a run, the size from the placeholder and the colour
        // from the master. The member pointer selects the property, and T is the type inside its
        // optional.
        const auto level = [&](auto field) {
            using T = typename std::remove_reference_t<decltype(walk.*field)>::value_type;
            return firstOf<T>({walk.*field, placeholder ? (*placeholder).*field : std::nullopt,
                               fallback ? (*fallback).*field : std::nullopt});
        };
        e.textAlign = level(&PlaceholderStyle::align).value_or(isTitle ? CertificateTextAlign::center : CertificateTextAlign::left);
        double size = level(&PlaceholderStyle::fontSize).value_or(isTitle ? 28.0 : 16.0);
        // A 20 pt size with a factor of 62500 becomes 12.5. A missing or non-positive factor
        // leaves the size as it is.
        if (fontScale && *fontScale > 0)
            size = clampTo(size * *fontScale / 100000.0, 6, 96);
        e.fontSize = size;
        e.isBold = level(&PlaceholderStyle::isBold).value_or(false);
        e.isItalic = level(&PlaceholderStyle::isItalic).value_or(false);
        e.colorHex = level(&PlaceholderStyle::colorHex).value_or(QStringLiteral("1A1A1A"));
        e.fontFamily = _mapFontFamily(level(&PlaceholderStyle::fontFamily));
    }

    // Anchored at both ends, so only text that is a single placeholder becomes a variable. "Halo
    // {nama}" stays a text element with the placeholder inside it.
    static const QRegularExpression single(QStringLiteral("^\\{([a-zA-Z0-9_\\s\\-]+)\\}$"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    const auto whole = single.match(text);
    // The position j keeps ids apart for shapes that share the same ms value.
    const QString suffix = QString::number(ms) + QLatin1Char('_') + QString::number(j);
    if (whole.hasMatch()) {
        // The trimmed name goes into both the variable name and the text, so "{ nama }" is stored
        // as "nama" and "{nama}" and the two agree.
        const QString name = whole.captured(1).trimmed();
        e.id = QStringLiteral("var_") + suffix;
        e.type = CertificateElementType::variable;
        e.variableName = name;
        e.text = QLatin1Char('{') + name + QLatin1Char('}');
    } else {
        e.id = QStringLiteral("txt_") + suffix;
        e.type = CertificateElementType::text;
        e.text = text;
    }
    e.x = bounds.x;
    e.y = bounds.y;
    // Elements are at least 15 by 6 mm. The inner max keeps the upper bound from falling below
    // that minimum: on a page 10 mm wide the width is still 15.
    e.width = clampTo(bounds.width, 15, std::max(15.0, pageWidth));
    e.height = clampTo(bounds.height, 6, std::max(6.0, pageHeight));
    // Final limit for both branches. It raises sizes that the limits above let through, such as 6
    // to 8, and caps XML sizes that had no shrink factor.
    e.fontSize = clampTo(e.fontSize, 8, 96);
    // Stacking follows j, so a shape with a higher position lies above one with a lower position.
    e.zIndex = j;
    return e;
}

// Tries an exact supported name, then fragments of the name, and otherwise keeps the trimmed name
// as given. No name at all gives Montserrat.
QString _mapFontFamily(const std::optional<QString>& family)
{
    if (!family || family->trimmed().isEmpty())
        return QStringLiteral("Montserrat");
    const QString trimmed = family->trimmed();
    static const QStringList supported = {
        QStringLiteral("Montserrat"), QStringLiteral("Roboto"),   QStringLiteral("Playfair Display"),
        QStringLiteral("Cinzel"),     QStringLiteral("Open Sans"), QStringLiteral("Lato"),
        QStringLiteral("Merriweather"), QStringLiteral("Times New Roman"),
    };
    for (const auto& name : supported) {
        // Returns the list's own spelling, so "open sans" becomes "Open Sans".
        if (name.compare(trimmed, Qt::CaseInsensitive) == 0)
            return name;
    }
    struct Rule {
        std::initializer_list<const char*> fragments;
        const char* family;
    };
    // The first matching rule wins, so the order counts: "Segoe Script" contains both "script" and
    // "segoe" and becomes Playfair Display, not Roboto. New fragments must be in lower case,
    // because they are compared with the lower-cased name.
    static const Rule rules[] = {
        {{"modern love", "script", "brush", "handwriting", "calligraph", "vibes"}, "Playfair Display"},
        {{"times", "georgia", "garamond", "cambria"}, "Times New Roman"},
        {{"merriweather", "baskerville", "didot"}, "Merriweather"},
        {{"cinzel", "trajan"}, "Cinzel"},
        {{"posterama", "century gothic", "gothic", "futura", "outfit", "montserrat"}, "Montserrat"},
        {{"arial", "calibri", "helvetica", "segoe", "roboto"}, "Roboto"},
        {{"open sans"}, "Open Sans"},
        {{"lato"}, "Lato"},
    };
    const QString lower = trimmed.toLower();
    for (const auto& rule : rules) {
        for (const char* fragment : rule.fragments) {
            // A fragment may stand anywhere in the name, which covers family variants: "Arial
            // Narrow" maps to Roboto.
            if (lower.contains(QLatin1String(fragment)))
                return QString::fromUtf8(rule.family);
        }
    }
    return trimmed;
}

} // namespace vorda::pptx
