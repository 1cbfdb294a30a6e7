// Reading slide 1 of a presentation into a new certificate design.
#include "features/certificate/services/certificate_pptx_service.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QStringDecoder>

#include "core/services/excel/zip_archive.h"
#include "core/utils/vorda_error.h"
#include "features/certificate/models/certificate_id_source.h"
#include "features/certificate/services/certificate_powerpoint_extractor.h"
#include "features/certificate/services/certificate_pptx_reader.h"

namespace vorda {

using namespace pptx;

namespace {

// Caps against crafted archives; declared sizes can lie, so they are
// enforced while inflating.
constexpr qint64 kMaxXmlPart = 20LL << 20;
// Cap for one inflated picture part.
constexpr qint64 kMaxPicture = 50LL << 20;
// Cap for everything one Package inflates. Four pictures of the full 50 MiB use it up, and later
// reads get a limit of zero.
constexpr qint64 kMaxTotal = 200LL << 20;
// Counted over the raw entry list, folders and duplicates included, before the index is built.
constexpr int kMaxEntries = 5000;
// Pixels all distinct pictures of one import may have together.
constexpr qint64 kMaxImportPixels = 100LL * 1000 * 1000;
// The schema's limits for a slide side: 1 inch to 56 inches.
constexpr double kMinSlideEmu = 914400;
constexpr double kMaxSlideEmu = 51206400;

// Signals one part that cannot be used. Handlers for std::exception treat most such parts as
// absent, so defaults stay in force; for slide 1 itself it becomes a VordaError.
struct Unreadable : std::exception {};

// Ends the whole import: it is never one odd shape to skip.
struct PictureBudgetExceeded : VordaError {
    using VordaError::VordaError;
};

// The package with its entries indexed, inflated only when asked for.
class Package {
public:
    // Builds the index without inflating a part. An archive that ZipArchive refuses raises its
    // Failure, which importFromPptx translates.
    explicit Package(const QByteArray& bytes)
        : m_zip(bytes)
    {
        const QStringList names = m_zip.entryNames();
        if (names.size() > kMaxEntries)
            throw VordaError(QStringLiteral("Berkas PowerPoint memuat terlalu banyak bagian."));
        for (const QString& raw : names) {
            if (raw.endsWith(QLatin1Char('/')))
                continue;
            QString name = raw;
            name.replace(QLatin1Char('\\'), QLatin1Char('/'));
            // After the slashes are made equal two entries can share a name; the first one wins.
            // The raw spelling is kept because the archive is read by it.
            if (!m_original.contains(name)) {
                m_original.insert(name, raw);
                m_order.append(name);
            }
        }
    }

    bool contains(const QString& name) const { return m_original.contains(name); }
    const QStringList& names() const { return m_order; }
    // Takes the first match in archive order, or an empty string. Relationship parts do not match
    // the fragments used here, because "_rels/" stands between folder and file name.
    QString firstContaining(const QString& fragment) const
    {
        for (const QString& name : m_order) {
            if (name.contains(fragment))
                return name;
        }
        return {};
    }

    // Inflates a part within the smaller of its own cap and what is left of the total: with 190
    // MiB used, a picture gets 10 MiB, not 50. The name must be in the index, so callers ask
    // contains first. A failed read adds nothing to the total.
    QByteArray bytes(const QString& name, qint64 cap)
    {
        const qint64 limit = std::min(cap, kMaxTotal - m_used);
        QByteArray data;
        try {
            // The limit is kept from going negative, and the archive gets the raw name, not the
            // normalised one.
            data = m_zip.read(m_original.value(name), std::max<qint64>(limit, 0));
        } catch (const xlsx::ZipArchive::Failure&) {
            throw Unreadable();
        }
        m_used += data.size();
        return data;
    }

    // A picture part, inflated once however many shapes show it.
    QByteArray pictureBytes(const QString& name)
    {
        if (const auto known = m_pictureParts.constFind(name); known != m_pictureParts.constEnd())
            return *known;
        QByteArray data = bytes(name, kMaxPicture);
        // QByteArray shares its buffer, so the cache, the background and the elements hold one
        // copy of the pixels' bytes between them.
        m_pictureParts.insert(name, data);
        return data;
    }

    // The extension of a picture that decodes, none for one that does not.
    // Each content is decoded once per import, and all of them together stay
    // within kMaxImportPixels; the one that would pass it raises
    // PictureBudgetExceeded with its name.
    std::optional<QString> pictureExtension(const QByteArray& data, const QString& name)
    {
        // Keyed by content rather than part name: the same picture stored twice under two names is
        // decoded and counted once. A picture that does not decode is remembered too.
        const QByteArray key = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
        if (const auto known = m_pictureKinds.constFind(key); known != m_pictureKinds.constEnd())
            return *known;
        QBuffer buffer;
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        // Asks for the size in the header, without decoding the pixels, so the budget is checked
        // before memory is spent on them.
        const QSize size = QImageReader(&buffer).size();
        if (size.isValid()) {
            // Widened before multiplying, since 50000 by 50000 does not fit an int. The sum runs
            // over the import: after 60 megapixels, a picture of 50 raises the error although it
            // would fit alone.
            m_pixels += qint64(size.width()) * size.height();
            if (m_pixels > kMaxImportPixels)
                throw PictureBudgetExceeded(
                    QStringLiteral("Gambar \"%1\" (%2 × %3 piksel) melampaui batas %4 megapiksel untuk semua gambar satu berkas PowerPoint.")
                        .arg(name)
                        .arg(size.width())
                        .arg(size.height())
                        .arg(kMaxImportPixels / 1000000));
        }
        const std::optional<QString> extension = CertificatePptxService::_pictureExtension(data);
        m_pictureKinds.insert(key, extension);
        return extension;
    }

    // A well-formed UTF-8 XML part without a document type; else Unreadable.
    std::shared_ptr<pugi::xml_document> xml(const QString& name)
    {
        if (!contains(name))
            throw Unreadable();
        // Nothing is cached for XML: a layout read for its styles and again for its background is
        // inflated twice and counts twice towards the total.
        const QByteArray data = bytes(name, kMaxXmlPart);
        if (data.contains("<!DOCTYPE"))
            throw Unreadable(); // never legitimate in a package, and the door to entity tricks
        // The decoder works only when its result is converted to a QString, so the conversion has
        // to happen before hasError is asked. Stateless makes a sequence cut off at the end an
        // error as well.
        QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        (void)QString(strict(data));
        if (strict.hasError())
            throw Unreadable();
        auto doc = std::make_shared<pugi::xml_document>();
        // The encoding is fixed to UTF-8 instead of being detected. pugixml copies the buffer, so
        // the document may outlive the bytes.
        if (!doc->load_buffer(data.constData(), std::size_t(data.size()), pugi::parse_default, pugi::encoding_utf8))
            throw Unreadable();
        // Nodes are bare handles into the document, so callers keep this pointer for as long as
        // they use any node of it.
        return doc;
    }

private:
    // Reads are made by the raw entry name.
    xlsx::ZipArchive m_zip;
    // From the name with forward slashes to the name as the archive spells it.
    QHash<QString, QString> m_original;
    QStringList m_order;
    // Bytes inflated so far; it only grows, also for parts whose content is refused later.
    qint64 m_used = 0;
    QHash<QString, QByteArray> m_pictureParts;
    QHash<QByteArray, std::optional<QString>> m_pictureKinds; // by SHA-256 of the bytes
    // Pixels of the distinct pictures whose header gave a size.
    qint64 m_pixels = 0;
};

using Rels = QList<std::pair<QString, QString>>; // id -> part name, in their order

// The first match wins when an id occurs twice. The target can be empty or name a part that does
// not exist, so callers check it with contains.
std::optional<QString> relTarget(const Rels& rels, const QString& id)
{
    for (const auto& [relId, target] : rels) {
        if (relId == id)
            return target;
    }
    return std::nullopt;
}

// Targets name parts of this package only: never a file on disk or the network.
QString resolveTarget(const QString& relsPart, QString target)
{
    target.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // An address outside the package becomes an empty name, which later lookups do not find.
    if (target.contains(QLatin1String("://")) || target.startsWith(QLatin1String("file:")))
        return {};
    if (target.startsWith(QLatin1String("ppt/")))
        return target;
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    // Against the folder that holds the "_rels" folder of the relationship
    // part, each ".." going up one folder (so "../media/a.png" from a slide
    // is "ppt/media/a.png").
    QString folder = QFileInfo(QFileInfo(relsPart).path()).path();
    // For "ppt/slides/_rels/slide1.xml.rels" the folder is "ppt/slides". The package's own
    // "_rels/.rels" gives ".", which stands for the root and so for no folders.
    QStringList parts = folder == QStringLiteral(".") ? QStringList() : folder.split(QLatin1Char('/'));
    for (const QString& piece : target.split(QLatin1Char('/'))) {
        // At the root a further ".." changes nothing, so a path cannot climb out of the package.
        if (piece == QStringLiteral(".."))
            parts.isEmpty() ? void() : parts.removeLast();
        else if (!piece.isEmpty() && piece != QStringLiteral("."))
            parts.append(piece);
    }
    return parts.join(QLatin1Char('/'));
}

// A part that is absent or unreadable gives an empty list, since a slide or layout without
// relationships is normal. Archive paths come out resolved, so callers compare them with part
// names directly.
Rels parseRels(Package& pkg, const QString& relsPart)
{
    Rels rels;
    if (!pkg.contains(relsPart))
        return rels;
    try {
        const auto doc = pkg.xml(relsPart);
        for (const auto& rel : descendants(*doc, "Relationship")) {
            const auto id = attribute(rel, "Id");
            const auto target = attribute(rel, "Target");
            if (!id || !target)
                continue;
            // An external target lies outside the package. Without a TargetMode the comparison is
            // false and the relationship is kept.
            if (attribute(rel, "TargetMode") == QStringLiteral("External"))
                continue;
            rels.append({*id, resolveTarget(relsPart, *target)});
        }
    } catch (const std::exception&) {
    }
    return rels;
}

// pugixml compares names literally and knows no namespaces, so the usual prefix is tried first and
// then the bare name. A picture that is only linked gives none.
std::optional<QString> embedOf(const pugi::xml_node& blip)
{
    if (const auto a = blip.attribute("r:embed"))
        return QString::fromUtf8(a.value());
    if (const auto a = blip.attribute("embed"))
        return QString::fromUtf8(a.value());
    return std::nullopt;
}

// Only normalises: "#1f4e79" becomes "1F4E79". Whether it is a colour at all is for isSixHex to
// say.
QString hexColor(const QString& value)
{
    QString hex = value;
    hex.remove(QLatin1Char('#'));
    return hex.toUpper();
}

// Expects the output of hexColor, since lower-case letters are refused. "1F4E79" passes, "FFF"
// does not.
bool isSixHex(const QString& hex)
{
    if (hex.size() != 6)
        return false;
    return std::all_of(hex.begin(), hex.end(), [](QChar c) { return c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('F')); });
}

// White doubles as "not found yet": a later source may replace it, while any other colour stays.
// An explicit white on the slide therefore counts as unset.
struct Background {
    QString color = QStringLiteral("FFFFFF");
    std::optional<QByteArray> picture;
};

// Only bytes that decode are a background: anything else would fail every
// later PDF export of the design.
bool acceptPicture(Package& pkg, const QByteArray& bytes, const QString& name)
{
    return pkg.pictureExtension(bytes, name).has_value();
}

// Fills only what is still open in bg, so the order of the calls (slide, layout, master) is the
// order of precedence. The relationships must belong to the same part as the document, because ids
// such as rId2 are unique only within one part.
void checkBgInDoc(Package& pkg, const pugi::xml_document& doc, const Rels& rels, Background& bg)
{
    const auto node = firstDescendant(doc, "bg");
    if (!node)
        return;
    // Only a literal RGB value is taken; a background given as a theme colour leaves the colour as
    // it was.
    if (const auto rgb = firstDescendant(node, "srgbClr")) {
        const QString hex = hexColor(attribute(rgb, "val").value_or(QString()));
        if (!hex.isEmpty() && isSixHex(hex) && bg.color == QStringLiteral("FFFFFF"))
            bg.color = hex;
    }
    if (bg.picture)
        return;
    const auto blip = firstDescendant(node, "blip");
    if (!blip)
        return;
    const auto id = embedOf(blip);
    const auto target = id ? relTarget(rels, *id) : std::nullopt;
    if (!target || !pkg.contains(*target))
        return;
    // A picture that does not decode leaves bg.picture empty, so the layout or the master may
    // still supply one.
    QByteArray bytes = pkg.pictureBytes(*target);
    if (acceptPicture(pkg, bytes, *target))
        bg.picture = std::move(bytes);
}

// "ppt/slideLayouts/slideLayout2.xml" gives "slideLayout2.xml", from which the name of its
// relationship part is built.
QString lastSegment(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

// Millimetres; A4 landscape when the presentation tells no usable size.
struct Page {
    double width = 297;
    double height = 210;
};

Page readPage(Package& pkg)
{
    Page page;
    try {
        const auto doc = pkg.xml(QStringLiteral("ppt/presentation.xml"));
        const auto size = firstDescendant(*doc, "sldSz");
        const auto cx = number(attribute(size, "cx"));
        const auto cy = number(attribute(size, "cy"));
        // Sizes outside the schema's range are no slide size: the default applies.
        if (size && cx && cy && *cx >= kMinSlideEmu && *cy >= kMinSlideEmu && *cx <= kMaxSlideEmu && *cy <= kMaxSlideEmu) {
            // One millimetre is 36000 EMU: a widescreen slide of 12192000 by 6858000 becomes about
            // 338.67 by 190.5.
            page.width = *cx / 36000.0;
            page.height = *cy / 36000.0;
        }
    } catch (const std::exception&) {
    }
    return page;
}

CertificatePageConfig pageConfigOf(const Page& page)
{
    // Sorting the sides first lets one comparison serve both orientations. Each side may be off by
    // less than 5 mm: 295 by 208 is still A4, while 338.67 by 190.5 is custom.
    const double longer = std::max(page.width, page.height);
    const double shorter = std::min(page.width, page.height);
    CertificatePaperSize paper = CertificatePaperSize::custom;
    if (std::abs(longer - 297) < 5 && std::abs(shorter - 210) < 5)
        paper = CertificatePaperSize::a4;
    else if (std::abs(longer - 279.4) < 5 && std::abs(shorter - 215.9) < 5)
        paper = CertificatePaperSize::letter;
    CertificatePageConfig config;
    config.paperSize = paper;
    // A square page counts as landscape.
    config.orientation = page.width >= page.height ? CertificateOrientation::landscape : CertificateOrientation::portrait;
    // The measured size is kept for A4 and letter as well, so the slide's exact dimensions are not
    // lost to the nearest paper.
    config.customWidthMm = page.width;
    config.customHeightMm = page.height;
    return config;
}

// Fills the two arguments in place. A theme that is missing leaves them as they came, and one that
// fails midway keeps what was read before.
void readTheme(Package& pkg, ThemeColors& colors, ThemeFonts& fonts)
{
    const QString part = pkg.firstContaining(QStringLiteral("ppt/theme/theme"));
    if (part.isEmpty())
        return;
    try {
        const auto doc = pkg.xml(part);
        if (const auto scheme = firstDescendant(*doc, "clrScheme")) {
            for (const auto& slot : scheme.children()) {
                if (slot.type() != pugi::node_element)
                    continue;
                QString value;
                // A system colour is named by a word in its own value, so the last colour it was
                // shown with is used instead.
                if (const auto rgb = firstDescendant(slot, "srgbClr"))
                    value = attribute(rgb, "val").value_or(QString());
                else if (const auto sys = firstDescendant(slot, "sysClr"))
                    value = attribute(sys, "lastClr").value_or(QString());
                value = hexColor(value);
                // A slot without a valid colour stays absent from the map rather than holding an
                // empty string.
                if (isSixHex(value))
                    colors.insert(localName(slot.name()), value);
            }
        }
        if (const auto scheme = firstDescendant(*doc, "fontScheme")) {
            // Gives the Latin typeface of one of the theme's two font groups, or an empty string,
            // in which case the default in fonts stands.
            auto faceOf = [&](const char* which) {
                const auto font = firstDescendant(scheme, which);
                const auto latin = font ? firstDescendant(font, "latin") : pugi::xml_node();
                return latin ? attribute(latin, "typeface").value_or(QString()) : QString();
            };
            if (const QString major = faceOf("majorFont"); !major.isEmpty())
                fonts.major = major;
            if (const QString minor = faceOf("minorFont"); !minor.isEmpty())
                fonts.minor = minor;
        }
    } catch (const std::exception&) {
    }
}

// Collects what the placeholders of the slide's layout pass on to its shapes. Colours and fonts of
// the theme must be read before, since the styles are resolved against them.
QHash<QString, PlaceholderStyle> readLayoutStyles(Package& pkg, const Rels& slideRels, const ThemeColors& colors,
                                                  const ThemeFonts& fonts)
{
    QHash<QString, PlaceholderStyle> styles;
    QString layout;
    for (const auto& [id, target] : slideRels) {
        // The first layout among the slide's relationships is used.
        if (target.contains(QStringLiteral("slideLayout"))) {
            layout = target;
            break;
        }
    }
    if (layout.isEmpty() || !pkg.contains(layout))
        return styles;
    try {
        const auto doc = pkg.xml(layout);
        for (const auto& sp : descendants(*doc, "sp")) {
            std::optional<QString> type, index;
            if (const auto ph = firstDescendant(sp, "ph")) {
                type = attribute(ph, "type");
                index = attribute(ph, "idx");
            }
            const auto style = _extractStyleFromShape(sp, colors, fonts);
            if (!style)
                continue;
            // One style is filed under up to three keys, from exact to loose: type body with index
            // 1 gives "body_1", "idx_1" and "body". A shape that is no placeholder has neither
            // part and is not filed.
            if (type && index)
                styles.insert(*type + QLatin1Char('_') + *index, *style);
            if (index)
                styles.insert(QStringLiteral("idx_") + *index, *style);
            // The bare type keeps the first placeholder of its kind, while the two keys with an
            // index take the last one.
            if (type && !styles.contains(*type))
                styles.insert(*type, *style);
        }
    } catch (const std::exception&) {
    }
    return styles;
}

// Reads the master that comes first in the archive, without following the layout's relationships.
// Styles it does not define keep their defaults.
MasterStyles readMasterStyles(Package& pkg, const ThemeColors& colors, const ThemeFonts& fonts)
{
    MasterStyles master;
    const QString part = pkg.firstContaining(QStringLiteral("slideMasters/slideMaster"));
    if (part.isEmpty())
        return master;
    try {
        const auto doc = pkg.xml(part);
        const auto styles = firstDescendant(*doc, "txStyles");
        if (!styles)
            return master;
        if (const auto t = firstDescendant(styles, "titleStyle"))
            master.title = _extractStyleFromTxStyle(t, colors, fonts);
        if (const auto b = firstDescendant(styles, "bodyStyle"))
            master.body = _extractStyleFromTxStyle(b, colors, fonts);
        if (const auto o = firstDescendant(styles, "otherStyle"))
            master.other = _extractStyleFromTxStyle(o, colors, fonts);
    } catch (const std::exception&) {
    }
    return master;
}

// Tolerates a small margin: on a page of 297 by 210 the shape must start within 5 mm of the left
// and top edges and measure at least 252.45 by 178.5. A start outside the page also counts.
bool isFullPage(const Bounds& b, const Page& page)
{
    return b.x <= 5 && b.y <= 5 && b.width >= 0.85 * page.width && b.height >= 0.85 * page.height;
}

} // namespace

// Runs in a fixed order: page, theme, layout and master styles, background, shapes, then pictures.
// Each step uses what the earlier ones found. Trouble in optional parts falls back to defaults,
// but an unreadable archive, too many entries, an unreadable first slide or a passed pixel budget
// ends the import with an error.
CertificateTemplate CertificatePptxService::importFromPptx(const QByteArray& bytes, const std::optional<QList<QVariantMap>>& comShapes,
                                                           const QString& name, const std::optional<QByteArray>& powerPointBackground)
{
    // Held by pointer so that it can be built inside the try and used after it.
    std::unique_ptr<Package> owned;
    try {
        owned = std::make_unique<Package>(bytes);
    } catch (const xlsx::ZipArchive::Failure&) {
        throw VordaError(QStringLiteral("Gagal membaca berkas PowerPoint."));
    }
    Package& pkg = *owned;
    // One number serves the template and all elements of this import; the running index sets the
    // elements apart.
    const qint64 ms = CertificateIdSource::nextMillis();

    const Page page = readPage(pkg);
    const QString slideRelsPart = QStringLiteral("ppt/slides/_rels/slide1.xml.rels");
    const Rels slideRels = parseRels(pkg, slideRelsPart);
    ThemeColors colors;
    ThemeFonts fonts;
    readTheme(pkg, colors, fonts);
    const QHash<QString, PlaceholderStyle> placeholderStyles = readLayoutStyles(pkg, slideRels, colors, fonts);
    const MasterStyles master = readMasterStyles(pkg, colors, fonts);

    QHash<QString, QVariantMap> records;
    if (comShapes) {
        for (const QVariantMap& record : *comShapes) {
            const QVariant id = record.value(QStringLiteral("id"));
            // Keys are text because the slide's XML gives the id as an attribute: the number 4
            // from JSON and "4" from the slide meet. When an id repeats, the later record wins.
            if (id.isValid() && !id.isNull())
                records.insert(id.toString(), record);
        }
    }

    Background bg;
    // The rendering goes first and takes the place of any background picture in the package. It
    // passes the same decoding check and counts towards the same pixel budget; the name serves
    // only the error message.
    if (powerPointBackground && acceptPicture(pkg, *powerPointBackground, QStringLiteral("latar dari PowerPoint")))
        bg.picture = powerPointBackground;
    // Fixed before the package can set a picture of its own. A rendering already shows the slide's
    // pictures, so placing them as elements too would draw them twice.
    const bool renderedBackground = bg.picture.has_value();

    QList<CertificateElement> elements;
    const QString slidePart = QStringLiteral("ppt/slides/slide1.xml");
    // A presentation whose first slide cannot be read gives no design at all,
    // not an empty one that looks imported.
    std::shared_ptr<pugi::xml_document> firstSlide;
    try {
        firstSlide = pkg.xml(slidePart);
    } catch (const std::exception&) {
        throw VordaError(QStringLiteral("Gagal membaca berkas PowerPoint."));
    }
    {
        std::shared_ptr<pugi::xml_document> slide = std::move(firstSlide);
        // Numbers shapes first and pictures after them, for ids and stacking alike, so pictures
        // lie above all shapes whatever their order on the slide.
        int j = 0;
        // Stays false when the pass over the shapes breaks off, and then the pictures are not read
        // either.
        bool shapesRead = false;
        try {
            checkBgInDoc(pkg, *slide, slideRels, bg);
            for (const auto& [id, target] : slideRels) {
                // Once there is a picture, layouts and masters are not opened, not even for their
                // colour.
                if (bg.picture)
                    break;
                if (!target.contains(QStringLiteral("slideLayout")) || !pkg.contains(target))
                    continue;
                try {
                    const auto layout = pkg.xml(target);
                    // The ids in the layout's background refer to the layout's own relationships,
                    // and these also lead to its master.
                    const Rels layoutRels = parseRels(pkg, QStringLiteral("ppt/slideLayouts/_rels/") + lastSegment(target) + QStringLiteral(".rels"));
                    checkBgInDoc(pkg, *layout, layoutRels, bg);
                    for (const auto& [masterId, masterTarget] : layoutRels) {
                        if (bg.picture)
                            break;
                        if (!masterTarget.contains(QStringLiteral("slideMaster")) || !pkg.contains(masterTarget))
                            continue;
                        const auto masterDoc = pkg.xml(masterTarget);
                        checkBgInDoc(pkg, *masterDoc,
                                     parseRels(pkg, QStringLiteral("ppt/slideMasters/_rels/") + lastSegment(masterTarget) + QStringLiteral(".rels")),
                                     bg);
                    }
                } catch (const PictureBudgetExceeded&) {
                    // Passed on by name, since the handler below would otherwise treat it as one
                    // unreadable layout.
                    throw;
                } catch (const std::exception&) {
                }
            }

            for (const auto& sp : descendants(*slide, "sp")) {
                // Counted before the shape is parsed, so a skipped shape still uses up its number
                // and the others keep their place.
                const int index = j++;
                // One odd shape is skipped; the shapes after it still count.
                try {
                    const Bounds bounds = _extractShapeBounds(sp, page.width, page.height);
                    // Many designs colour the page with one large rectangle. Its colour is taken
                    // only while none is known, and the shape still goes through the normal
                    // parsing below.
                    if (isFullPage(bounds, page) && bg.color == QStringLiteral("FFFFFF")) {
                        if (const auto rgb = firstDescendant(sp, "srgbClr")) {
                            const QString hex = hexColor(attribute(rgb, "val").value_or(QString()));
                            if (isSixHex(hex))
                                bg.color = hex;
                        }
                    }
                    std::optional<QVariantMap> record;
                    if (const auto nv = firstDescendant(sp, "cNvPr")) {
                        // The record from PowerPoint belongs to the shape with the same id;
                        // without one the shape is read from the XML alone.
                        const auto found = records.constFind(attribute(nv, "id").value_or(QString()));
                        if (found != records.constEnd())
                            record = *found;
                    }
                    if (auto element = _parseShapeElement(sp, index, record, placeholderStyles, fonts, master, page.width,
                                                          page.height, colors, ms))
                        elements.append(*element);
                } catch (const std::exception&) {
                }
            }
            // Reached also when single shapes were skipped, as their errors are caught inside the
            // loop.
            shapesRead = true;
        } catch (const PictureBudgetExceeded&) {
            throw;
        } catch (const std::exception&) {
        }

        if (shapesRead) {
            try {
                for (const auto& pic : descendants(*slide, "pic")) {
                    const Bounds bounds = _extractShapeBounds(pic, page.width, page.height);
                    const auto blip = firstDescendant(pic, "blip");
                    const auto id = blip ? embedOf(blip) : std::nullopt;
                    const auto target = id ? relTarget(slideRels, *id) : std::nullopt;
                    if (!target || !pkg.contains(*target))
                        continue;
                    QByteArray pictureBytes = pkg.pictureBytes(*target);
                    const bool fullPage = isFullPage(bounds, page);
                    // The first full-page picture that decodes becomes the background if there is
                    // none yet. One that does not decode is dropped here and does not become an
                    // element.
                    if (fullPage && !bg.picture) {
                        if (acceptPicture(pkg, pictureBytes, *target))
                            bg.picture = pictureBytes;
                        continue;
                    }
                    // The decoding check stands last, so a picture that is left out anyway costs
                    // neither time nor pixel budget. A further full-page picture is left out
                    // because it would cover the design.
                    if (fullPage || renderedBackground || !pkg.pictureExtension(pictureBytes, *target))
                        continue;
                    CertificateElement e;
                    // The index goes on from the shapes: after three shapes, numbered 0 to 2, the
                    // first picture ends in _3.
                    e.id = QStringLiteral("img_") + QString::number(ms) + QLatin1Char('_') + QString::number(j);
                    e.type = CertificateElementType::image;
                    e.x = bounds.x;
                    e.y = bounds.y;
                    // Each side is held between 10 and the page's side: on a page 297 wide, 400
                    // becomes 297 and 4 becomes 10. The position is not adjusted.
                    e.width = std::max(10.0, std::min(bounds.width, page.width));
                    e.height = std::max(10.0, std::min(bounds.height, page.height));
                    e.imageBytes = pictureBytes;
                    e.zIndex = j;
                    elements.append(e);
                    // Only a picture that was added takes a number, unlike the shapes above.
                    ++j;
                }
            } catch (const PictureBudgetExceeded&) {
                throw;
            } catch (const std::exception&) {
            }
        }
    }

    // Taken once, so a new design has equal creation and update times.
    const QDateTime now = QDateTime::currentDateTime();
    CertificateTemplate tmpl;
    tmpl.id = QStringLiteral("tmpl_") + QString::number(ms);
    tmpl.name = name;
    tmpl.pageConfig = pageConfigOf(page);
    tmpl.backgroundColorHex = bg.color;
    tmpl.backgroundImageBytes = bg.picture;
    tmpl.elements = elements;
    tmpl.createdAt = now;
    tmpl.updatedAt = now;
    return tmpl;
}

namespace {

// Guards the slot of installedExtractor. As a local static it is created on first use, which C++
// makes safe between threads.
std::mutex& extractorMutex()
{
    static std::mutex m;
    return m;
}

// Returns the slot itself, not a copy, so a caller holds extractorMutex for as long as it reads or
// assigns through the reference.
std::shared_ptr<PowerPointExtractor>& installedExtractor()
{
#ifdef Q_OS_WIN
    static std::shared_ptr<PowerPointExtractor> extractor = std::make_shared<powerpoint::PowerShellPowerPointExtractor>();
#else
    static std::shared_ptr<PowerPointExtractor> extractor = std::make_shared<NoPowerPointExtractor>();
#endif
    return extractor;
}

} // namespace

// Empty aids make the import rely on the package alone.
QCoro::Task<PptxAids> NoPowerPointExtractor::extract(QString)
{
    co_return PptxAids{};
}

void CertificatePptxService::setPowerPointExtractor(std::shared_ptr<PowerPointExtractor> extractor)
{
    std::lock_guard lock(extractorMutex());
    // A null pointer restores the platform's default, so the slot does not become empty and can be
    // used without a check.
    if (extractor) {
        installedExtractor() = std::move(extractor);
    } else {
#ifdef Q_OS_WIN
        installedExtractor() = std::make_shared<powerpoint::PowerShellPowerPointExtractor>();
#else
        installedExtractor() = std::make_shared<NoPowerPointExtractor>();
#endif
    }
}

QCoro::Task<PptxAids> CertificatePptxService::_extractViaPowerPoint(QString path)
{
    std::shared_ptr<PowerPointExtractor> extractor;
    {
        // The lock covers only the copy. Held across the co_await, it would block other users for
        // the whole extraction and might be released on another thread. The copy also keeps the
        // extractor alive if it is replaced meanwhile.
        std::lock_guard lock(extractorMutex());
        extractor = installedExtractor();
    }
    try {
        QCoro::Task<PptxAids> aids = extractor->extract(std::move(path));
        // Awaited inside the try, because an error in the extractor's coroutine surfaces here and
        // not at the call that created the task.
        co_return co_await std::move(aids);
    } catch (const std::exception&) {
        co_return PptxAids{}; // the step never fails: the package alone decides
    }
}

QCoro::Task<CertificateTemplate> CertificatePptxService::importFromPptxAsync(QByteArray bytes, QString name, QString path)
{
    // The path serves PowerPoint only; the design itself is read from the bytes. Both are taken by
    // value, as the caller's arguments may be gone when the coroutine resumes.
    QCoro::Task<PptxAids> extraction = _extractViaPowerPoint(std::move(path));
    const PptxAids aids = co_await std::move(extraction);
    // Starts only after the extraction has ended, and then runs through without suspending. Its
    // errors, unlike those of the extraction, reach the caller.
    co_return importFromPptx(bytes, aids.comShapes, name, aids.bgBytes);
}

} // namespace vorda
