/*
 * Turns a certificate template into a one-slide PowerPoint package, built in memory and returned
 * as zip bytes. exportToPptx first gathers the pictures, checks that they decode, and gives them
 * media names and relationship ids; then it renders the XML parts as strings and writes parts and
 * media to the archive. The slide XML and its relationships part must agree on those ids, so both
 * are fed from that first pass. The free helpers supply mostly fixed parts whose cross-references
 * depend on list order, while sizes, texts, colors and positions come from the template. Template
 * text passes through the XML escaping before it reaches a part.
 */
#include "features/certificate/services/certificate_pptx_service.h"

#include <cmath>
#include <exception>

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include "core/services/excel/zip_archive.h"
#include "core/utils/vorda_error.h"

namespace vorda {

namespace {

// An XML declaration is valid only at the very start of a document, so the part builders put this
// before everything else. The encoding it names matches the toUtf8 call made when the parts are
// archived.
const QString kDecl = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
const QString kNsA = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
// The namespace behind the r: prefix, used for references such as r:id and r:embed inside
// presentation parts.
const QString kNsR = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
const QString kNsP = QStringLiteral("http://schemas.openxmlformats.org/presentationml/2006/main");
// The namespace of the elements inside .rels parts. It is a different one from kNsR, which covers
// the attributes that point at those relationships.
const QString kNsRels = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
// The trailing slash is needed because relType appends a bare name to it.
const QString kRelBase = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");

// Gives the full type string for a relationship in the office document family. Types outside that
// family, such as the one for core properties, have to be written out in full.
QString relType(const char* name)
{
    return kRelBase + QLatin1String(name);
}

// The result starts with a space, so it can follow an element name directly, as in "<p:sld" plus
// this string. It leaves the tag open for further attributes or the closing bracket.
QString pictureNamespaces()
{
    return QStringLiteral(" xmlns:a=\"") + kNsA + QStringLiteral("\" xmlns:r=\"") + kNsR + QStringLiteral("\" xmlns:p=\"") + kNsP
        + QLatin1Char('"');
}

// Halves away from zero; numbers that are not finite count as zero.
qint64 roundAway(double value)
{
    // std::llround has no defined result for NaN or infinity, so these are caught before the call
    // and a bad coordinate is written as 0.
    return std::isfinite(value) ? static_cast<qint64>(std::llround(value)) : 0;
}

// Drawing positions are integers in English Metric Units, 914400 to the inch, which is 36000 to
// the millimetre. A width of 297 mm becomes 10692000.
QString emu(double mm)
{
    return QString::number(roundAway(mm * 36000.0));
}

// Font sizes are stored as whole hundredths of a point, so 12.5 pt becomes 1250.
QString hundredths(double pt)
{
    return QString::number(roundAway(pt * 100.0));
}

// Characters XML 1.0 cannot carry are dropped; a vertical tab, which office
// programs use as a soft line break, becomes a line feed.
QString xmlSafe(const QString& text)
{
    QString out;
    // The output cannot outgrow the input, since a unit is either copied, swapped for one other
    // unit or dropped. One reservation is enough.
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // A character beyond U+FFFF takes two UTF-16 units. The pair is copied whole and the index
        // moves past its second half; this test must come before the next one, which would
        // otherwise drop both halves.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.append(c);
            out.append(text[++i]);
            continue;
        }
        // What reaches this point is half of a pair without its partner, which has no valid UTF-8
        // form.
        if (c.isSurrogate())
            continue;
        // This has to precede the control character test below, which would drop the vertical tab
        // and join the two lines.
        if (u == 0x0B) {
            out.append(QLatin1Char('\n'));
            continue;
        }
        // Tab, line feed and carriage return are the control characters below 0x20 that XML 1.0
        // allows.
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)
            continue;
        // These two code points lie outside the XML character range although they are not control
        // characters.
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        out.append(c);
    }
    return out;
}

// Writes the color element with its own indentation and line end. The rgb value goes in unescaped,
// so it must be plain hex digits, as _xmlColor returns unless a caller hands it another fallback.
QString colorXml(const CertificatePptxService::XmlColor& color, const QString& indent)
{
    // Without an alpha the element is closed at once, which means fully opaque.
    if (!color.alphaPercent1000)
        return indent + QStringLiteral("<a:srgbClr val=\"") + color.rgb + QStringLiteral("\"/>\n");
    // Alpha is a child element in thousandths of a percent: 100000 is opaque and 50196 is about
    // half.
    return indent + QStringLiteral("<a:srgbClr val=\"") + color.rgb + QStringLiteral("\">\n") + indent
        + QStringLiteral("  <a:alpha val=\"") + QString::number(*color.alphaPercent1000) + QStringLiteral("\"/>\n") + indent
        + QStringLiteral("</a:srgbClr>\n");
}

// A shape tree must open with the properties of its own root group, even when it holds no shapes.
// The slide, the layout and the master share this block. It uses shape id 1, which is why the
// slide numbers its elements from 2.
QString emptyGroupHeader(const QString& indent)
{
    return indent + QStringLiteral("<p:nvGrpSpPr>\n") + indent + QStringLiteral("  <p:cNvPr id=\"1\" name=\"\"/>\n") + indent
        + QStringLiteral("  <p:cNvGrpSpPr/>\n") + indent + QStringLiteral("  <p:nvPr/>\n") + indent
        + QStringLiteral("</p:nvGrpSpPr>\n") + indent + QStringLiteral("<p:grpSpPr>\n") + indent
        + QStringLiteral("  <a:xfrm>\n") + indent + QStringLiteral("    <a:off x=\"0\" y=\"0\"/>\n") + indent
        + QStringLiteral("    <a:ext cx=\"0\" cy=\"0\"/>\n") + indent + QStringLiteral("    <a:chOff x=\"0\" y=\"0\"/>\n") + indent
        + QStringLiteral("    <a:chExt cx=\"0\" cy=\"0\"/>\n") + indent + QStringLiteral("  </a:xfrm>\n") + indent
        + QStringLiteral("</p:grpSpPr>\n");
}

// Ids follow the position in the list, beginning with rId1, so reordering a caller's list changes
// what an r:id in the matching part points to. Types and targets are written unescaped and must
// therefore contain no XML special characters; the callers pass fixed strings.
QString relationshipsXml(const QList<std::pair<QString, QString>>& typeTargets)
{
    QString xml = kDecl + QStringLiteral("<Relationships xmlns=\"") + kNsRels + QStringLiteral("\">\n");
    int n = 1;
    for (const auto& [type, target] : typeTargets) {
        xml += QStringLiteral("  <Relationship Id=\"rId") + QString::number(n++) + QStringLiteral("\" Type=\"") + type
            + QStringLiteral("\" Target=\"") + target + QStringLiteral("\"/>\n");
    }
    return xml + QStringLiteral("</Relationships>\n");
}

// These are the entry points of the package, with targets relative to its root. The core
// properties type belongs to the package namespace and not to the office document one, so relType
// cannot build it.
QString packageRelsXml()
{
    return relationshipsXml({
        {relType("officeDocument"), QStringLiteral("ppt/presentation.xml")},
        {QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"),
         QStringLiteral("docProps/core.xml")},
        {relType("extended-properties"), QStringLiteral("docProps/app.xml")},
    });
}

QString isoUtc(const QDateTime& when)
{
    // The conversion must come before formatting, because the Z added below is literal text and
    // converts nothing. A time of 07:30 at UTC+7 is written as 00:30:00.000Z.
    const QDateTime utc = when.toUTC();
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")) + QLatin1Char('Z');
}

// Created and modified both carry the template's update time, so the clock is not read and these
// properties depend on the template alone. The name is the one free text here and is escaped.
QString corePropsXml(const CertificateTemplate& tmpl)
{
    const QString when = isoUtc(tmpl.updatedAt);
    return kDecl
        + QStringLiteral("<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
                         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
                         "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n")
        + QStringLiteral("  <dc:title>") + CertificatePptxService::_escapeXml(tmpl.name) + QStringLiteral("</dc:title>\n")
        + QStringLiteral("  <dc:creator>Vorda</dc:creator>\n  <cp:lastModifiedBy>Vorda</cp:lastModifiedBy>\n  <cp:revision>1</cp:revision>\n")
        + QStringLiteral("  <dcterms:created xsi:type=\"dcterms:W3CDTF\">") + when + QStringLiteral("</dcterms:created>\n")
        + QStringLiteral("  <dcterms:modified xsi:type=\"dcterms:W3CDTF\">") + when + QStringLiteral("</dcterms:modified>\n")
        + QStringLiteral("</cp:coreProperties>\n");
}

// Fixed values, with nothing counted from the template. The slide count of 1 holds because the
// package has exactly one slide part.
QString appPropsXml()
{
    return kDecl
        + QStringLiteral("<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
                         "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">\n"
                         "  <TotalTime>0</TotalTime>\n  <Words>0</Words>\n  <Application>Microsoft PowerPoint</Application>\n"
                         "  <PresentationFormat>Custom</PresentationFormat>\n  <Paragraphs>0</Paragraphs>\n  <Slides>1</Slides>\n"
                         "  <Notes>0</Notes>\n  <HiddenSlides>0</HiddenSlides>\n  <MMClips>0</MMClips>\n"
                         "  <ScaleCrop>false</ScaleCrop>\n  <AppVersion>16.0000</AppVersion>\n</Properties>\n");
}

// The references rId1 and rId2 resolve through presentationRelsXml, where the master must stay
// first and the slide second. The page size comes from the template in millimetres. The notes size
// is fixed at 7.5 by 10 inches, for example 6858000 / 914400 = 7.5.
QString presentationXml(const CertificatePageConfig& page)
{
    return kDecl + QStringLiteral("<p:presentation") + pictureNamespaces() + QStringLiteral(">\n")
        + QStringLiteral("  <p:sldMasterIdLst>\n    <p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/>\n  </p:sldMasterIdLst>\n"
                         "  <p:sldIdLst>\n    <p:sldId id=\"256\" r:id=\"rId2\"/>\n  </p:sldIdLst>\n")
        + QStringLiteral("  <p:sldSz cx=\"") + emu(page.widthMm()) + QStringLiteral("\" cy=\"") + emu(page.heightMm())
        + QStringLiteral("\" type=\"custom\"/>\n  <p:notesSz cx=\"6858000\" cy=\"9144000\"/>\n"
                         "  <p:defaultTextStyle>\n    <a:defPPr>\n      <a:defRPr lang=\"id-ID\"/>\n    </a:defPPr>\n"
                         "  </p:defaultTextStyle>\n</p:presentation>\n");
}

// The first two entries are referenced by id from presentationXml, so their order is a contract.
// The last three are not referenced by id there and are found through their type.
QString presentationRelsXml()
{
    return relationshipsXml({
        {relType("slideMaster"), QStringLiteral("slideMasters/slideMaster1.xml")},
        {relType("slide"), QStringLiteral("slides/slide1.xml")},
        {relType("presProps"), QStringLiteral("presProps.xml")},
        {relType("viewProps"), QStringLiteral("viewProps.xml")},
        {relType("tableStyles"), QStringLiteral("tableStyles.xml")},
    });
}

// The root element carries no settings, but the part has to exist because a relationship and a
// content type entry name it.
QString presPropsXml()
{
    return kDecl + QStringLiteral("<p:presentationPr") + pictureNamespaces() + QStringLiteral("/>\n");
}

// The scale is given as a fraction, so n=100 over d=100 opens the view at full size.
QString viewPropsXml()
{
    return kDecl + QStringLiteral("<p:viewPr") + pictureNamespaces()
        + QStringLiteral(">\n  <p:normalViewPr horzBarState=\"maximized\"/>\n  <p:slideViewPr>\n    <p:cSldViewPr>\n"
                         "      <p:cViewPr varScale=\"1\">\n        <p:scale>\n          <a:sx n=\"100\" d=\"100\"/>\n"
                         "          <a:sy n=\"100\" d=\"100\"/>\n        </p:scale>\n        <p:origin x=\"0\" y=\"0\"/>\n"
                         "      </p:cViewPr>\n      <p:guideLst/>\n    </p:cSldViewPr>\n  </p:slideViewPr>\n</p:viewPr>\n");
}

// The list defines no styles of its own; def gives the id of the style to use by default for
// tables.
QString tableStylesXml()
{
    return kDecl + QStringLiteral("<a:tblStyleLst xmlns:a=\"") + kNsA
        + QStringLiteral("\" def=\"{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}\"/>\n");
}

// The layout has no placeholders, so the slide inherits no boxes or prompt text from it, and its
// elements bring their own position and formatting. The color mapping is taken over from the
// master.
QString slideLayoutXml()
{
    return kDecl + QStringLiteral("<p:sldLayout") + pictureNamespaces()
        + QStringLiteral(" type=\"blank\" preserve=\"1\">\n  <p:cSld name=\"Blank\">\n    <p:spTree>\n") + emptyGroupHeader(QStringLiteral("      "))
        + QStringLiteral("    </p:spTree>\n  </p:cSld>\n  <p:clrMapOvr>\n    <a:masterClrMapping/>\n  </p:clrMapOvr>\n</p:sldLayout>\n");
}

// The layout points back to the master that lists it. A target is resolved from the folder of the
// layout part, not from its _rels folder, so one step up is enough.
QString slideLayoutRelsXml()
{
    return relationshipsXml({{relType("slideMaster"), QStringLiteral("../slideMasters/slideMaster1.xml")}});
}

// The font argument is a theme prefix, not a font name: "mj" produces the references +mj-lt,
// +mj-ea and +mj-cs to the major theme font for Latin, East Asian and complex scripts, and "mn"
// does the same for the minor font. The size is already in hundredths of a point, so "4400" means
// 44 pt.
QString defRPr(const char* size, const char* font)
{
    const QString f = QLatin1String(font);
    return QStringLiteral("        <a:defRPr sz=\"") + QLatin1String(size)
        + QStringLiteral("\" kern=\"1200\">\n          <a:solidFill>\n            <a:schemeClr val=\"tx1\"/>\n"
                         "          </a:solidFill>\n          <a:latin typeface=\"+")
        + f + QStringLiteral("-lt\"/>\n          <a:ea typeface=\"+") + f + QStringLiteral("-ea\"/>\n          <a:cs typeface=\"+") + f
        + QStringLiteral("-cs\"/>\n        </a:defRPr>\n");
}

// The color map ties the abstract names to theme slots: tx1, used by defRPr, leads to dk1 in the
// theme. The layout reference rId1 must match the first entry of slideMasterRelsXml, and the
// layout id 2147483649 must differ from the master id in presentationXml. In the body style the
// negative indent equals the left margin, so the bullet hangs at 0 and the text starts at 285750.
QString slideMasterXml()
{
    return kDecl + QStringLiteral("<p:sldMaster") + pictureNamespaces() + QStringLiteral(">\n  <p:cSld>\n    <p:spTree>\n")
        + emptyGroupHeader(QStringLiteral("      "))
        + QStringLiteral("    </p:spTree>\n  </p:cSld>\n"
                         "  <p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\" "
                         "accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" "
                         "folHlink=\"folHlink\"/>\n"
                         "  <p:sldLayoutIdLst>\n    <p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/>\n  </p:sldLayoutIdLst>\n"
                         "  <p:txStyles>\n    <p:titleStyle>\n"
                         "      <a:lvl1pPr algn=\"ctr\" defTabSz=\"914400\" rtl=\"0\" eaLnBrk=\"1\" latinLnBrk=\"0\" hangingPunct=\"1\">\n"
                         "        <a:spcBef>\n          <a:spcPct val=\"0\"/>\n        </a:spcBef>\n        <a:buNone/>\n")
        + defRPr("4400", "mj")
        + QStringLiteral("      </a:lvl1pPr>\n    </p:titleStyle>\n    <p:bodyStyle>\n"
                         "      <a:lvl1pPr marL=\"285750\" indent=\"-285750\" algn=\"l\" defTabSz=\"914400\" rtl=\"0\" eaLnBrk=\"1\" "
                         "latinLnBrk=\"0\" hangingPunct=\"1\">\n"
                         "        <a:spcBef>\n          <a:spcPct val=\"20000\"/>\n        </a:spcBef>\n"
                         "        <a:buFont typeface=\"Arial\"/>\n        <a:buChar char=\"\u2022\"/>\n")
        + defRPr("3200", "mn")
        + QStringLiteral("      </a:lvl1pPr>\n    </p:bodyStyle>\n    <p:otherStyle>\n      <a:defPPr>\n"
                         "        <a:defRPr lang=\"id-ID\"/>\n      </a:defPPr>\n    </p:otherStyle>\n  </p:txStyles>\n</p:sldMaster>\n");
}

// The layout must stay first, since slideMasterXml refers to it as rId1. The theme is found by its
// type.
QString slideMasterRelsXml()
{
    return relationshipsXml({
        {relType("slideLayout"), QStringLiteral("../slideLayouts/slideLayout1.xml")},
        {relType("theme"), QStringLiteral("../theme/theme1.xml")},
    });
}

// The raw literal begins with the quote that ends the xmlns:a value, so the two strings have to
// stay joined as they are. The fill, line, effect and background lists hold three entries each,
// the minimum the format accepts. The color phClr stands for whatever color the shape using the
// style supplies.
QString themeXml()
{
    return kDecl + QStringLiteral("<a:theme xmlns:a=\"") + kNsA + QStringLiteral(R"(" name="Office Theme">
  <a:themeElements>
    <a:clrScheme name="Office">
      <a:dk1>
        <a:sysClr val="windowText" lastClr="000000"/>
      </a:dk1>
      <a:lt1>
        <a:sysClr val="window" lastClr="FFFFFF"/>
      </a:lt1>
      <a:dk2>
        <a:srgbClr val="1F497D"/>
      </a:dk2>
      <a:lt2>
        <a:srgbClr val="EEECE1"/>
      </a:lt2>
      <a:accent1>
        <a:srgbClr val="4F81BD"/>
      </a:accent1>
      <a:accent2>
        <a:srgbClr val="C0504D"/>
      </a:accent2>
      <a:accent3>
        <a:srgbClr val="9BBB59"/>
      </a:accent3>
      <a:accent4>
        <a:srgbClr val="8064A2"/>
      </a:accent4>
      <a:accent5>
        <a:srgbClr val="4BACC6"/>
      </a:accent5>
      <a:accent6>
        <a:srgbClr val="F79646"/>
      </a:accent6>
      <a:hlink>
        <a:srgbClr val="0000FF"/>
      </a:hlink>
      <a:folHlink>
        <a:srgbClr val="800080"/>
      </a:folHlink>
    </a:clrScheme>
    <a:fontScheme name="Office">
      <a:majorFont>
        <a:latin typeface="Calibri"/>
        <a:ea typeface=""/>
        <a:cs typeface=""/>
      </a:majorFont>
      <a:minorFont>
        <a:latin typeface="Calibri"/>
        <a:ea typeface=""/>
        <a:cs typeface=""/>
      </a:minorFont>
    </a:fontScheme>
    <a:fmtScheme name="Office">
      <a:fillStyleLst>
        <a:solidFill>
          <a:schemeClr val="phClr"/>
        </a:solidFill>
        <a:gradFill rotWithShape="1">
          <a:gsLst>
            <a:gs pos="0">
              <a:schemeClr val="phClr">
                <a:lumOff val="17500"/>
              </a:schemeClr>
            </a:gs>
            <a:gs pos="100000">
              <a:schemeClr val="phClr"/>
            </a:gs>
          </a:gsLst>
          <a:lin ang="2700000" scaled="0"/>
        </a:gradFill>
        <a:gradFill rotWithShape="1">
          <a:gsLst>
            <a:gs pos="0">
              <a:schemeClr val="phClr">
                <a:hueOff val="-2520000"/>
              </a:schemeClr>
            </a:gs>
            <a:gs pos="100000">
              <a:schemeClr val="phClr"/>
            </a:gs>
          </a:gsLst>
          <a:lin ang="2700000" scaled="0"/>
        </a:gradFill>
      </a:fillStyleLst>
      <a:lnStyleLst>
        <a:ln w="12700" cap="flat" cmpd="sng" algn="ctr">
          <a:solidFill>
            <a:schemeClr val="phClr"/>
          </a:solidFill>
          <a:prstDash val="solid"/>
          <a:miter lim="800000"/>
        </a:ln>
        <a:ln w="12700" cap="flat" cmpd="sng" algn="ctr">
          <a:solidFill>
            <a:schemeClr val="phClr"/>
          </a:solidFill>
          <a:prstDash val="solid"/>
          <a:miter lim="800000"/>
        </a:ln>
        <a:ln w="12700" cap="flat" cmpd="sng" algn="ctr">
          <a:gradFill rotWithShape="1">
            <a:gsLst>
              <a:gs pos="0">
                <a:schemeClr val="phClr">
                  <a:hueOff val="-4200000"/>
                </a:schemeClr>
              </a:gs>
              <a:gs pos="100000">
                <a:schemeClr val="phClr"/>
              </a:gs>
            </a:gsLst>
            <a:lin ang="2700000" scaled="1"/>
          </a:gradFill>
          <a:prstDash val="solid"/>
          <a:miter lim="800000"/>
        </a:ln>
      </a:lnStyleLst>
      <a:effectStyleLst>
        <a:effectStyle>
          <a:effectLst>
            <a:outerShdw blurRad="101600" dist="50800" dir="5400000" algn="ctr" rotWithShape="0">
              <a:schemeClr val="phClr">
                <a:alpha val="60000"/>
              </a:schemeClr>
            </a:outerShdw>
          </a:effectLst>
        </a:effectStyle>
        <a:effectStyle>
          <a:effectLst>
            <a:reflection stA="50000" endA="300" endPos="40000" dist="25400" dir="5400000" sy="-100000" algn="bl" rotWithShape="0"/>
          </a:effectLst>
        </a:effectStyle>
        <a:effectStyle>
          <a:effectLst>
            <a:outerShdw blurRad="57150" dist="19050" dir="5400000" algn="ctr" rotWithShape="0">
              <a:srgbClr val="000000">
                <a:alpha val="63000"/>
              </a:srgbClr>
            </a:outerShdw>
          </a:effectLst>
        </a:effectStyle>
      </a:effectStyleLst>
      <a:bgFillStyleLst>
        <a:solidFill>
          <a:schemeClr val="phClr"/>
        </a:solidFill>
        <a:solidFill>
          <a:schemeClr val="phClr">
            <a:tint val="95000"/>
            <a:satMod val="170000"/>
          </a:schemeClr>
        </a:solidFill>
        <a:gradFill rotWithShape="1">
          <a:gsLst>
            <a:gs pos="0">
              <a:schemeClr val="phClr">
                <a:tint val="93000"/>
                <a:satMod val="150000"/>
                <a:shade val="98000"/>
                <a:lumMod val="102000"/>
              </a:schemeClr>
            </a:gs>
            <a:gs pos="50000">
              <a:schemeClr val="phClr">
                <a:tint val="98000"/>
                <a:satMod val="130000"/>
                <a:shade val="90000"/>
                <a:lumMod val="103000"/>
              </a:schemeClr>
            </a:gs>
            <a:gs pos="100000">
              <a:schemeClr val="phClr">
                <a:shade val="63000"/>
                <a:satMod val="120000"/>
              </a:schemeClr>
            </a:gs>
          </a:gsLst>
          <a:lin ang="5400000" scaled="0"/>
        </a:gradFill>
      </a:bgFillStyleLst>
    </a:fmtScheme>
  </a:themeElements>
  <a:objectDefaults/>
  <a:extraClrSchemeLst/>
</a:theme>
)");
}

// Bytes of a picture known by the template: its own bytes, else a regular
// file at the path. A file that exists but cannot be read raises.
std::optional<QByteArray> pictureBytes(const std::optional<QByteArray>& bytes, const std::optional<QString>& path)
{
    // Bytes held by the template win even when the array is empty, and the path is then not
    // consulted. An empty array is turned down later by _pictureExtension, as it matches no
    // signature.
    if (bytes)
        return bytes;
    if (!path || path->isEmpty())
        return std::nullopt;
    const QFileInfo info(*path);
    // A missing file or a directory counts as no picture, so the export carries on without it.
    if (!info.isFile())
        return std::nullopt;
    QFile file(*path);
    // Unlike a missing file, this ends the whole export: the exception is not caught in
    // exportToPptx.
    if (!file.open(QIODevice::ReadOnly))
        throw VordaError(QStringLiteral("Gagal membaca gambar: ") + *path);
    QByteArray read = file.readAll();
    // readAll reports no failure itself and may return just the part it could read. Checking the
    // file's error state keeps a cut-off picture from passing as complete.
    if (file.error() != QFileDevice::NoError)
        throw VordaError(QStringLiteral("Gagal membaca gambar: ") + *path);
    return read;
}

// Each unit outside ASCII letters and digits becomes one underscore, so slashes and dots in an id
// cannot alter the archive path. Different ids can end up equal, as "a-b" and "a b" both give
// "a_b"; exportToPptx settles such clashes.
QString safeMediaStem(const QString& id)
{
    QString stem;
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
        stem.append(keep ? c : QLatin1Char('_'));
    }
    return stem;
}

// Maps to the values of the algn attribute. Center leaves the switch and shares the final return,
// which also covers a value outside the enumeration.
QString alignmentOf(CertificateTextAlign align)
{
    switch (align) {
    case CertificateTextAlign::left:
        return QStringLiteral("l");
    case CertificateTextAlign::right:
        return QStringLiteral("r");
    case CertificateTextAlign::center:
        break;
    }
    return QStringLiteral("ctr");
}

QString textBoxText(const CertificateElement& e)
{
    switch (e.type) {
    case CertificateElementType::variable:
        return QLatin1Char('{') + e.variableName + QLatin1Char('}');
    case CertificateElementType::imageVariable:
        return QLatin1Char('{') + e.variableName + QStringLiteral(" (Foto)}");
    case CertificateElementType::image:
        return e.text.isEmpty() ? QStringLiteral("[Logo/Gambar]") : e.text;
    case CertificateElementType::qrCode:
        return e.qrPattern.isEmpty() ? QStringLiteral("[QR Code]") : e.qrPattern;
    case CertificateElementType::text:
    case CertificateElementType::signature:
        break;
    }
    return e.text;
}

// Converts the element's box from millimetres to drawing units, with x and y as the top left
// corner. Each value is rounded separately.
QString xfrm(const CertificateElement& e, const QString& indent)
{
    return indent + QStringLiteral("<a:xfrm>\n") + indent + QStringLiteral("  <a:off x=\"") + emu(e.x) + QStringLiteral("\" y=\"")
        + emu(e.y) + QStringLiteral("\"/>\n") + indent + QStringLiteral("  <a:ext cx=\"") + emu(e.width) + QStringLiteral("\" cy=\"")
        + emu(e.height) + QStringLiteral("\"/>\n") + indent + QStringLiteral("</a:xfrm>\n");
}

// The relId must be one that exportToPptx added to the slide's relationships, or the picture
// cannot be found. The stretch fills the element's box completely, so a picture of other
// proportions is distorted to fit; the aspect lock concerns later resizing by the user. The name
// arrives already escaped.
QString pictureShape(const CertificateElement& e, int number, const QString& relId)
{
    const QString name = CertificatePptxService::_safeShapeName(e.displayLabel(), number);
    return QStringLiteral("      <p:pic>\n        <p:nvPicPr>\n          <p:cNvPr id=\"") + QString::number(number)
        + QStringLiteral("\" name=\"") + name
        + QStringLiteral("\"/>\n          <p:cNvPicPr>\n            <a:picLocks noChangeAspect=\"1\"/>\n          </p:cNvPicPr>\n"
                         "          <p:nvPr/>\n        </p:nvPicPr>\n        <p:blipFill>\n          <a:blip r:embed=\"")
        + relId
        + QStringLiteral("\"/>\n          <a:stretch>\n            <a:fillRect/>\n          </a:stretch>\n        </p:blipFill>\n"
                         "        <p:spPr>\n")
        + xfrm(e, QStringLiteral("          "))
        + QStringLiteral("          <a:prstGeom prst=\"rect\">\n            <a:avLst/>\n          </a:prstGeom>\n        </p:spPr>\n"
                         "      </p:pic>\n");
}

// Builds a text box with one paragraph per line of text. Formatting is repeated on each run, since
// neither the layout nor the list style supplies it.
QString textShape(const CertificateElement& e, int number)
{
    const QString name = CertificatePptxService::_safeShapeName(e.displayLabel(), number);
    const QString size = hundredths(e.fontSize);
    const QString font = CertificatePptxService::_escapeXml(e.fontFamily);
    // The fallback, a near-black, applies when the stored color is not six or eight hex digits.
    const auto color = CertificatePptxService::_xmlColor(e.colorHex, QStringLiteral("1A1A1A"));
    QString xml = QStringLiteral("      <p:sp>\n        <p:nvSpPr>\n          <p:cNvPr id=\"") + QString::number(number)
        + QStringLiteral("\" name=\"") + name
        + QStringLiteral("\"/>\n          <p:cNvSpPr txBox=\"1\"/>\n          <p:nvPr/>\n        </p:nvSpPr>\n        <p:spPr>\n")
        + xfrm(e, QStringLiteral("          "))
        + QStringLiteral("          <a:prstGeom prst=\"rect\">\n            <a:avLst/>\n          </a:prstGeom>\n          <a:noFill/>\n"
                         "        </p:spPr>\n        <p:txBody>\n          <a:bodyPr wrap=\"square\" rtlCol=\"0\" anchor=\"ctr\"/>\n"
                         "          <a:lstStyle/>\n");
    // Cleaning comes before splitting because it turns vertical tabs into line feeds: "A",
    // vertical tab, "B", line feed, "C" gives three paragraphs. An empty text still splits into
    // one empty piece, so the body has the one paragraph the format requires.
    const QStringList pieces = xmlSafe(textBoxText(e)).split(QLatin1Char('\n'));
    for (const QString& piece : pieces) {
        xml += QStringLiteral("          <a:p>\n            <a:pPr algn=\"") + alignmentOf(e.textAlign) + QStringLiteral("\"/>\n");
        // A blank line gets a paragraph but no run, which keeps the vertical spacing of the
        // original text.
        if (!piece.isEmpty()) {
            // The same font is named for Latin, East Asian and complex scripts, so text in another
            // script does not fall back to the theme font.
            xml += QStringLiteral("            <a:r>\n              <a:rPr lang=\"id-ID\" sz=\"") + size + QStringLiteral("\" b=\"")
                + (e.isBold ? QStringLiteral("1") : QStringLiteral("0")) + QStringLiteral("\" i=\"")
                + (e.isItalic ? QStringLiteral("1") : QStringLiteral("0"))
                + QStringLiteral("\">\n                <a:solidFill>\n") + colorXml(color, QStringLiteral("                  "))
                + QStringLiteral("                </a:solidFill>\n                <a:latin typeface=\"") + font
                + QStringLiteral("\"/>\n                <a:ea typeface=\"") + font + QStringLiteral("\"/>\n                <a:cs typeface=\"")
                + font + QStringLiteral("\"/>\n              </a:rPr>\n              <a:t>") + CertificatePptxService::_escapeXml(piece)
                + QStringLiteral("</a:t>\n            </a:r>\n");
        }
        // The size is repeated for the paragraph end, because a blank line has no run to take its
        // height from.
        xml += QStringLiteral("            <a:endParaRPr lang=\"id-ID\" sz=\"") + size + QStringLiteral("\"/>\n          </a:p>\n");
    }
    return xml + QStringLiteral("        </p:txBody>\n      </p:sp>\n");
}

// Tells which kinds may be drawn as a picture. The kind alone does not decide it: the slide
// builder also needs a relationship for the element. Text and variable elements stay text boxes
// even if they hold image bytes.
bool isPictureKind(CertificateElementType type)
{
    return type == CertificateElementType::image || type == CertificateElementType::imageVariable
        || type == CertificateElementType::signature || type == CertificateElementType::qrCode;
}

} // namespace

// The result fits both element content and quoted attribute values. Characters that XML cannot
// carry are removed first, since no escape can express them.
QString CertificatePptxService::_escapeXml(const QString& text)
{
    QString out = xmlSafe(text);
    // The ampersand must be replaced first. Done later, it would hit the entities made by the
    // other steps, and "<" would end up as "&amp;lt;".
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    out.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    out.replace(QLatin1Char('\''), QStringLiteral("&apos;"));
    return out;
}

// Accepts RRGGBB or AARRGGBB, with or without a hash sign and in either letter case. The result
// holds upper-case RRGGBB and, for the longer form, an alpha value.
CertificatePptxService::XmlColor CertificatePptxService::_xmlColor(const QString& hex, const QString& fallback)
{
    QString digits = hex;
    digits.remove(QLatin1Char('#'));
    digits = digits.toUpper();
    static const QRegularExpression hexOnly(QStringLiteral("^[0-9A-F]+$"));
    // A color of another length or with other characters, an empty one included, yields the opaque
    // fallback. The fallback itself is not checked, so callers must pass plain hex digits.
    if (!hexOnly.match(digits).hasMatch() || (digits.size() != 6 && digits.size() != 8))
        return {fallback, std::nullopt};
    if (digits.size() == 6)
        return {digits, std::nullopt};
    // The alpha byte comes first and is scaled from 0..255 to 0..100000. For 80FF0000 it is 128,
    // and 128 * 100000 / 255 rounds to 50196, leaving FF0000 as the color.
    const int alpha = digits.left(2).toInt(nullptr, 16);
    return {digits.mid(2), static_cast<int>(std::lround(alpha * 100000.0 / 255.0))};
}

// Returns the file extension for a picture, or none. The leading bytes pick the format and a real
// decode then confirms it, so a file name or a matching signature alone is not enough.
std::optional<QString> CertificatePptxService::_pictureExtension(const QByteArray& bytes)
{
    QByteArray format;
    QString extension;
    if (bytes.startsWith("\x89PNG\r\n\x1a\n")) {
        format = "png";
        extension = QStringLiteral("png");
    } else if (bytes.startsWith("\xff\xd8\xff")) {
        format = "jpeg";
        extension = QStringLiteral("jpg");
    } else if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) {
        format = "gif";
        extension = QStringLiteral("gif");
    } else if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP") {
        // RIFF also opens other containers, such as WAV sound, so bytes 8 to 11 must read WEBP.
        // Bytes 4 to 7 hold a length and are not compared.
        format = "webp";
        extension = QStringLiteral("webp");
    } else {
        return std::nullopt;
    }
    // The reader keeps a pointer to this buffer, so the buffer is declared first and outlives it.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Naming the format ties the decoder to the signature found above, so the extension matches
    // what was decoded.
    QImageReader reader(&buffer, format);
    // The pixels are decoded, not just the header, so damaged data is rejected; for an animation
    // this covers the first frame. A format for which Qt has no plugin installed gives a null
    // image as well and is treated as no picture.
    if (reader.read().isNull())
        return std::nullopt;
    return extension;
}

// Makes a one-line name, ready for use in an attribute, from an element's label.
QString CertificatePptxService::_safeShapeName(const QString& label, int shapeNumber)
{
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\t]+"));
    // A run of breaks and tabs becomes one space, so a label of two lines reads "A B".
    QString name = QString(label).replace(breaks, QStringLiteral(" ")).trimmed();
    // The test follows the trimming, so a label of nothing but blanks is also replaced, for
    // example by "Shape 3".
    if (name.isEmpty())
        name = QStringLiteral("Shape ") + QString::number(shapeNumber);
    else if (name.size() > 50)
        name = name.left(50) + QStringLiteral("...");
    // Escaping comes last, so the cut at 50 cannot fall inside an entity such as "&amp;". If the
    // cut splits a surrogate pair, the half left over is dropped here.
    return _escapeXml(name);
}

// Gives a content type for each part, which readers need before they will open it. Defaults go by
// extension and overrides by exact part name, with an override taking precedence.
QString CertificatePptxService::_buildContentTypesXml()
{
    QString xml = kDecl + QStringLiteral("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n");
    // The extensions that _pictureExtension can return must all appear here. Supporting another
    // picture format means adding it in both places.
    const std::pair<const char*, const char*> defaults[] = {
        {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
        {"xml", "application/xml"},
        {"png", "image/png"},
        {"jpeg", "image/jpeg"},
        {"jpg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
    };
    for (const auto& [extension, type] : defaults) {
        xml += QStringLiteral("  <Default Extension=\"") + QLatin1String(extension) + QStringLiteral("\" ContentType=\"")
            + QLatin1String(type) + QStringLiteral("\"/>\n");
    }
    // Without an entry here a part would count as plain application/xml. The names begin with a
    // slash, unlike the entry names in the archive, and must otherwise match the list in
    // exportToPptx.
    const std::pair<const char*, const char*> overrides[] = {
        {"/ppt/presentation.xml", "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"},
        {"/ppt/slides/slide1.xml", "application/vnd.openxmlformats-officedocument.presentationml.slide+xml"},
        {"/ppt/slideLayouts/slideLayout1.xml", "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"},
        {"/ppt/slideMasters/slideMaster1.xml", "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"},
        {"/ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"},
        {"/ppt/presProps.xml", "application/vnd.openxmlformats-officedocument.presentationml.presProps+xml"},
        {"/ppt/viewProps.xml", "application/vnd.openxmlformats-officedocument.presentationml.viewProps+xml"},
        {"/ppt/tableStyles.xml", "application/vnd.openxmlformats-officedocument.presentationml.tableStyles+xml"},
        {"/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
        {"/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml"},
    };
    for (const auto& [part, type] : overrides) {
        xml += QStringLiteral("  <Override PartName=\"") + QLatin1String(part) + QStringLiteral("\" ContentType=\"")
            + QLatin1String(type) + QStringLiteral("\"/>\n");
    }
    return xml + QStringLiteral("</Types>\n");
}

// Renders the slide from ids settled earlier. The keys of elementRelIds are positions in
// tmpl.elements with hidden elements counted, so the list must be the same one, in the same order,
// that was used to build them.
QString CertificatePptxService::_buildSlide1Xml(const std::optional<QString>& backgroundRelId,
                                                const QHash<int, QString>& elementRelIds, const CertificateTemplate& tmpl)
{
    QString xml = kDecl + QStringLiteral("<p:sld") + pictureNamespaces()
        + QStringLiteral(">\n  <p:cSld>\n    <p:bg>\n      <p:bgPr>\n");
    // A carried background picture replaces the color fill; the color is used when there was no
    // picture or it did not decode.
    if (backgroundRelId) {
        xml += QStringLiteral("        <a:blipFill>\n          <a:blip r:embed=\"") + *backgroundRelId
            + QStringLiteral("\"/>\n          <a:stretch>\n            <a:fillRect/>\n          </a:stretch>\n        </a:blipFill>\n");
    } else {
        xml += QStringLiteral("        <a:solidFill>\n")
            + colorXml(_xmlColor(tmpl.backgroundColorHex, QStringLiteral("FFFFFF")), QStringLiteral("          "))
            + QStringLiteral("        </a:solidFill>\n");
    }
    // The format fixes the order of children here: the fill comes first, then the effect list, and
    // the background as a whole before the shape tree.
    xml += QStringLiteral("        <a:effectLst/>\n      </p:bgPr>\n    </p:bg>\n    <p:spTree>\n") + emptyGroupHeader(QStringLiteral("      "));

    // Shape ids must be unique within the slide, and the root group already has id 1.
    int number = 2;
    for (qsizetype i = 0; i < tmpl.elements.size(); ++i) {
        const CertificateElement& e = tmpl.elements[i];
        // A hidden element uses up no shape number, while the index moves on. If the second of
        // three elements is hidden, the others get numbers 2 and 3 but look up keys 0 and 2.
        if (!e.isVisible)
            continue;
        const auto rel = elementRelIds.constFind(static_cast<int>(i));
        // A picture kind whose image was absent or did not decode falls through to a text box, so
        // its place stays visible and editable.
        if (isPictureKind(e.type) && rel != elementRelIds.constEnd())
            xml += pictureShape(e, number, *rel);
        else
            xml += textShape(e, number);
        ++number;
    }
    return xml + QStringLiteral("    </p:spTree>\n  </p:cSld>\n  <p:clrMapOvr>\n    <a:masterClrMapping/>\n  </p:clrMapOvr>\n</p:sld>\n");
}

// Writes the ids as given and does not number them, because the slide XML already refers to them.
// Targets are escaped, as they include media names made during the export.
QString CertificatePptxService::_buildSlide1RelsXml(const QList<QMap<QString, QString>>& relationships)
{
    QString xml = kDecl + QStringLiteral("<Relationships xmlns=\"") + kNsRels + QStringLiteral("\">\n");
    for (const auto& rel : relationships) {
        xml += QStringLiteral("  <Relationship Id=\"") + rel.value(QStringLiteral("id")) + QStringLiteral("\" Type=\"")
            + rel.value(QStringLiteral("type")) + QStringLiteral("\" Target=\"") + _escapeXml(rel.value(QStringLiteral("target")))
            + QStringLiteral("\"/>\n");
    }
    return xml + QStringLiteral("</Relationships>\n");
}

// Returns the finished package. A picture that is missing or does not decode is left out, but a
// file that exists and cannot be read, or a failure in the archive, ends the export with a
// VordaError.
QByteArray CertificatePptxService::exportToPptx(const CertificateTemplate& tmpl)
{
    // Media first: it fixes the relationship ids.
    QList<QMap<QString, QString>> relationships{{
        {QStringLiteral("id"), QStringLiteral("rId1")},
        {QStringLiteral("type"), relType("slideLayout")},
        {QStringLiteral("target"), QStringLiteral("../slideLayouts/slideLayout1.xml")},
    }};
    // Archive names and bytes of the pictures, held until the parts are rendered and the archive
    // is opened.
    QList<std::pair<QString, QByteArray>> media;
    // Names are kept in lower case because part names in a package are compared without regard to
    // ASCII case: img_A.png and img_a.png would count as the same part.
    QSet<QString> usedNames;
    auto addRelationship = [&](const QString& mediaName) {
        // The id is taken before the entry is appended. With the layout already in as rId1, the
        // first picture gets rId2. Entries must not be removed or reordered afterwards.
        const QString id = QStringLiteral("rId") + QString::number(relationships.size() + 1);
        relationships.append({
            {QStringLiteral("id"), id},
            {QStringLiteral("type"), relType("image")},
            {QStringLiteral("target"), QStringLiteral("../media/") + mediaName},
        });
        return id;
    };

    // Only bytes that decode as a picture are carried: a path in a template
    // from elsewhere must not smuggle an arbitrary local file into the slide.
    std::optional<QString> backgroundRelId;
    if (const auto bytes = pictureBytes(tmpl.backgroundImageBytes, tmpl.backgroundImagePath)) {
        // A background that does not decode leaves backgroundRelId empty, and the slide then falls
        // back to the background color.
        if (const auto extension = _pictureExtension(*bytes)) {
            const QString mediaName = QStringLiteral("bg_image.") + *extension;
            usedNames.insert(mediaName.toLower());
            media.append({mediaName, *bytes});
            backgroundRelId = addRelationship(mediaName);
        }
    }
    QHash<int, QString> elementRelIds;
    // Many elements may show one picture: each content is decoded once.
    QHash<QByteArray, std::optional<QString>> extensions;
    for (qsizetype i = 0; i < tmpl.elements.size(); ++i) {
        const CertificateElement& e = tmpl.elements[i];
        const auto bytes = pictureBytes(e.imageBytes, e.imagePath);
        if (!bytes)
            continue;
        // The digest serves as the lookup key, so the map does not hold on to the full picture
        // data.
        const QByteArray key = QCryptographicHash::hash(*bytes, QCryptographicHash::Sha256);
        auto known = extensions.find(key);
        // A failed decode is stored too, as an empty value, so a bad picture used by many elements
        // is tried once. The lookup saves decoding only: each element still gets its own media
        // part and relationship.
        if (known == extensions.end())
            known = extensions.insert(key, _pictureExtension(*bytes));
        const std::optional<QString> extension = *known;
        if (!extension)
            continue;
        // Ids that differ only in other characters keep their own pictures.
        const QString stem = QStringLiteral("img_") + safeMediaStem(e.id);
        QString mediaName = stem + QLatin1Char('.') + *extension;
        // Numbering starts at 2 and goes on until a name is free. Two PNG elements with ids "a-b"
        // and "a b" become img_a_b.png and img_a_b_2.png. The extension is part of the comparison,
        // so a JPEG with the same stem needs no number.
        for (int n = 2; usedNames.contains(mediaName.toLower()); ++n)
            mediaName = stem + QLatin1Char('_') + QString::number(n) + QLatin1Char('.') + *extension;
        usedNames.insert(mediaName.toLower());
        media.append({mediaName, *bytes});
        // The key is the position in the template, which stays unique even when two elements share
        // an id.
        elementRelIds.insert(static_cast<int>(i), addRelationship(mediaName));
    }

    // The slide and its relationships can be rendered now that the ids are final. Names here are
    // archive paths without a leading slash. A new XML part also needs an entry in
    // _buildContentTypesXml and a relationship that leads to it.
    const QList<std::pair<QString, QString>> parts = {
        {QStringLiteral("[Content_Types].xml"), _buildContentTypesXml()},
        {QStringLiteral("_rels/.rels"), packageRelsXml()},
        {QStringLiteral("docProps/core.xml"), corePropsXml(tmpl)},
        {QStringLiteral("docProps/app.xml"), appPropsXml()},
        {QStringLiteral("ppt/presentation.xml"), presentationXml(tmpl.pageConfig)},
        {QStringLiteral("ppt/_rels/presentation.xml.rels"), presentationRelsXml()},
        {QStringLiteral("ppt/presProps.xml"), presPropsXml()},
        {QStringLiteral("ppt/viewProps.xml"), viewPropsXml()},
        {QStringLiteral("ppt/tableStyles.xml"), tableStylesXml()},
        {QStringLiteral("ppt/slides/slide1.xml"), _buildSlide1Xml(backgroundRelId, elementRelIds, tmpl)},
        {QStringLiteral("ppt/slides/_rels/slide1.xml.rels"), _buildSlide1RelsXml(relationships)},
        {QStringLiteral("ppt/slideLayouts/slideLayout1.xml"), slideLayoutXml()},
        {QStringLiteral("ppt/slideLayouts/_rels/slideLayout1.xml.rels"), slideLayoutRelsXml()},
        {QStringLiteral("ppt/slideMasters/slideMaster1.xml"), slideMasterXml()},
        {QStringLiteral("ppt/slideMasters/_rels/slideMaster1.xml.rels"), slideMasterRelsXml()},
        {QStringLiteral("ppt/theme/theme1.xml"), themeXml()},
    };
    // Archive failures are turned into VordaError, so they reach the caller as the same type as a
    // failed picture read. Exceptions of other types pass through unchanged.
    try {
        xlsx::ZipArchive archive;
        for (const auto& [name, xml] : parts)
            archive.write(name, xml.toUtf8());
        for (const auto& [name, bytes] : media)
            archive.write(QStringLiteral("ppt/media/") + name, bytes);
        // This comes after the last write, since it closes the archive and hands over its bytes.
        return archive.finish();
    } catch (const xlsx::ZipArchive::Failure& failure) {
        throw VordaError(QStringLiteral("Gagal membuat arsip PowerPoint: ") + QString::fromUtf8(failure.reason));
    }
}

} // namespace vorda
