/*
 * Unpacks a workbook's zip package into memory, edits its style part as raw text, adds a string
 * part if none is there and packs the entries again in their old order. The style edit works on
 * byte offsets found by a small tag scanner instead of a parsed document, so text outside the cut
 * ranges and the count value is copied byte for byte. Each stage reports failure by an empty
 * result, and the last step answers that with the bytes it was given.
 */
#include "core/services/excel/xlsx_repair.h"

#include <optional>
#include <utility>

#include <zip.h>

#include <QList>
#include <QString>
#include <QStringDecoder>

#include "core/services/excel/xlsx_read_package.h"
#include "core/services/excel/xlsx_read_sheet.h"

namespace vorda::xlsx {

namespace {

// Offsets point into the text that was scanned, so a tag is meaningless once that text has been
// changed.
struct Tag {
    qsizetype start = 0; // at '<'
    qsizetype end = 0;   // after '>'
    bool closing = false;
    bool selfClosing = false;
    QByteArray name; // local name
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Next element tag at or after `from`, skipping comments, declarations and CDATA.
std::optional<Tag> nextTag(const QByteArray& text, qsizetype from)
{
    const qsizetype n = text.size();
    qsizetype p = text.indexOf('<', from);
    while (p >= 0 && p + 1 < n) {
        const char next = text[p + 1];
        if (next == '?' || next == '!') {
            QByteArray close = "?>";
            if (text.mid(p, 4) == "<!--")
                close = "-->";
            else if (text.mid(p, 9) == "<![CDATA[")
                close = "]]>";
            else if (next == '!')
                close = ">";
            // A comment, declaration or CDATA section that is never closed ends the scan, as
            // whatever follows would still be inside it.
            const qsizetype end = text.indexOf(close, p + 2);
            if (end < 0)
                return std::nullopt;
            p = text.indexOf('<', end + close.size());
            continue;
        }
        // Here q is the position of the '>' ending the tag; a result at or past the end of the
        // text means the tag is cut off, and the scan stops.
        const qsizetype q = static_cast<qsizetype>(
            findTagEnd(text.constData(), static_cast<std::size_t>(p + 1), static_cast<std::size_t>(n)));
        if (q >= n)
            return std::nullopt;
        Tag tag;
        tag.start = p;
        tag.end = q + 1;
        tag.closing = next == '/';
        // Closing tags are left out so that "</>" does not count as both closing and self-closing.
        tag.selfClosing = !tag.closing && text[q - 1] == '/';
        qsizetype i = p + (tag.closing ? 2 : 1);
        const qsizetype nameStart = i;
        while (i < q && !isSpace(text[i]) && text[i] != '/')
            ++i;
        tag.name = text.mid(nameStart, i - nameStart);
        // Dropping the namespace prefix lets "x:numFmt" and "numFmt" compare equal in the callers.
        if (const qsizetype colon = tag.name.lastIndexOf(':'); colon >= 0)
            tag.name = tag.name.mid(colon + 1);
        return tag;
    }
    return std::nullopt;
}

// Value range [first, second) of attribute `name` inside a tag, if present.
std::optional<std::pair<qsizetype, qsizetype>> attributeRange(const QByteArray& text, const Tag& tag, const QByteArray& name)
{
    // Steps over '<' and the element name, so the loop below starts at the first attribute.
    qsizetype i = tag.start + 1;
    while (i < tag.end && !isSpace(text[i]))
        ++i;
    while (i < tag.end) {
        // Counting '/' and '>' as separators runs the position to the tag's end after the last
        // attribute, where the check for '=' then gives "not found".
        while (i < tag.end && (isSpace(text[i]) || text[i] == '/' || text[i] == '>'))
            ++i;
        const qsizetype nameStart = i;
        while (i < tag.end && text[i] != '=' && !isSpace(text[i]))
            ++i;
        const QByteArray found = text.mid(nameStart, i - nameStart);
        while (i < tag.end && isSpace(text[i]))
            ++i;
        if (i >= tag.end || text[i] != '=')
            return std::nullopt;
        ++i;
        while (i < tag.end && isSpace(text[i]))
            ++i;
        if (i >= tag.end || (text[i] != '"' && text[i] != '\''))
            return std::nullopt;
        // The value ends at the same quote character that opened it, so the other quote, a '/' or
        // a '>' inside it is plain content.
        const char quote = text[i++];
        const qsizetype valueStart = i;
        while (i < tag.end && text[i] != quote)
            ++i;
        // Names are compared whole and after parsing, so text such as numFmtId= inside another
        // attribute's value is never taken for the attribute.
        if (found == name)
            return std::make_pair(valueStart, i);
        ++i;
    }
    return std::nullopt;
}

using Entries = QList<std::pair<QByteArray, QByteArray>>;

// All or nothing: one entry that cannot be named, opened or inflated within its limit fails the
// whole read, since a partial list would later be written as a package with entries lost.
std::optional<Entries> readEntries(const QByteArray& bytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The zero tells libzip not to take over the memory, so the caller's bytes must stay alive
    // until the archive is discarded.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
    zip_error_fini(&error);
    if (!source)
        return std::nullopt;
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) {
        // A successful open hands the source to the archive; after a failed one it still belongs
        // to this function.
        zip_source_free(source);
        return std::nullopt;
    }
    Entries entries;
    bool ok = true;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        zip_file_t* file = name ? zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0) : nullptr;
        if (!file) {
            ok = false;
            break;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        // The limit depends on the recorded size when there is one. It is enforced against the
        // bytes really inflated, so a wrong size in the archive cannot make the buffer grow
        // without bound.
        const qint64 limit = zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) == 0
                                 ? inflateLimit((st.valid & ZIP_STAT_SIZE) != 0, st.size)
                                 : kPartSizeCap;
        QByteArray data;
        qsizetype used = 0;
        for (;;) {
            // Grows by 64 KiB ahead of each read; `used` counts the bytes really received, and the
            // spare tail is trimmed after the loop.
            data.resize(used + (1 << 16));
            const zip_int64_t got = zip_fread(file, data.data() + used, 1 << 16);
            if (got < 0 || used + got > limit) {
                ok = false;
                break;
            }
            if (got == 0)
                break;
            used += got;
        }
        zip_fclose(file);
        data.resize(used);
        entries.append({QByteArray(name), data});
    }
    zip_discard(archive);
    if (!ok)
        return std::nullopt;
    return entries;
}

// An empty array means failure. libzip reads the entry data when the archive is closed, not when
// it is added, so `entries` must stay unchanged until then.
QByteArray writeEntries(const Entries& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!buffer)
        return {};
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(buffer);
        return {};
    }
    // Closing the archive releases its reference to the buffer. This extra one keeps the finished
    // package alive to be read back below, and is why each later exit frees the buffer.
    zip_source_keep(buffer);
    bool ok = true;
    for (const auto& [name, data] : entries) {
        zip_source_t* src = zip_source_buffer(archive, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        if (!src || zip_file_add(archive, name.constData(), src, ZIP_FL_ENC_GUESS) < 0) {
            // A source passes to the archive only when adding it succeeds.
            if (src)
                zip_source_free(src);
            ok = false;
            break;
        }
    }
    if (!ok) {
        zip_discard(archive);
        zip_source_free(buffer);
        return {};
    }
    if (zip_close(archive) != 0) {
        // A failed close leaves the archive open, so it still has to be discarded.
        zip_discard(archive);
        zip_source_free(buffer);
        return {};
    }
    QByteArray out;
    if (zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        if (size > 0) {
            out.resize(static_cast<qsizetype>(size));
            if (zip_source_read(buffer, out.data(), static_cast<zip_uint64_t>(size)) != size)
                out.clear();
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    return out;
}

} // namespace

// Works in two passes: the scan collects the ranges to drop, then the text is copied around them.
// With ids 14 and 164 the first definition goes, the second stays and the count becomes 1.
QByteArray removeBuiltinNumberFormats(const QByteArray& styles)
{
    struct Range {
        qsizetype start;
        qsizetype end;
    };
    QList<Range> removed;
    int kept = 0;
    std::optional<Tag> containerOpen;
    std::optional<qsizetype> containerEnd;
    std::optional<Tag> definition; // an open <numFmt> awaiting its end tag
    qsizetype from = 0;
    while (const std::optional<Tag> tag = nextTag(styles, from)) {
        from = tag->end;
        if (tag->name == "numFmts") {
            if (!tag->closing && !containerOpen) {
                containerOpen = tag;
                if (tag->selfClosing)
                    containerEnd = tag->end;
            } else if (tag->closing && containerOpen && !containerEnd) {
                containerEnd = tag->end;
            }
            continue;
        }
        if (tag->name != "numFmt")
            continue;
        if (tag->closing) {
            if (definition) {
                const auto id = attributeRange(styles, *definition, "numFmtId");
                // A missing or unreadable id gives 0, so such a definition is removed along with
                // the built-in ones.
                const int value = id ? styles.mid(id->first, id->second - id->first).trimmed().toInt() : 0;
                if (value <= 163)
                    removed.append({definition->start, tag->end});
                else
                    ++kept;
                definition.reset();
            }
            continue;
        }
        // A definition with a separate end tag is settled when that tag arrives, so the range also
        // covers what lies between the two.
        if (!tag->selfClosing) {
            definition = tag;
            continue;
        }
        const auto id = attributeRange(styles, *tag, "numFmtId");
        const int value = id ? styles.mid(id->first, id->second - id->first).trimmed().toInt() : 0;
        if (value <= 163)
            removed.append({tag->start, tag->end});
        else
            ++kept;
    }
    if (removed.isEmpty())
        return styles;

    QByteArray out;
    out.reserve(styles.size());
    qsizetype at = 0;
    // Copies the text since the last cut and jumps over the range. Ranges must come in ascending
    // order, which the forward scan provides.
    const auto cut = [&](qsizetype start, qsizetype end) {
        out += styles.mid(at, start - at);
        at = end;
    };
    // The container is dropped whole only if both of its ends were found; its range already covers
    // the definitions inside, so they are not cut one by one.
    const bool dropContainer = kept == 0 && containerOpen && containerEnd;
    if (dropContainer) {
        cut(containerOpen->start, *containerEnd);
    } else {
        if (containerOpen) {
            // The count sits in the opening tag, ahead of the definitions inside it, so it is
            // rewritten before they are cut.
            if (const auto count = attributeRange(styles, *containerOpen, "count")) {
                out += styles.mid(at, count->first - at);
                out += QByteArray::number(kept);
                at = count->second;
            }
        }
        for (const Range& range : removed)
            cut(range.start, range.end);
    }
    out += styles.mid(at);
    return out;
}

QByteArray repairPackage(const QByteArray& bytes)
{
    try {
        std::optional<Entries> entries = readEntries(bytes);
        if (!entries || entries->isEmpty())
            return bytes;
        bool changed = false;
        bool hasSharedStrings = false;
        for (auto& [name, data] : *entries) {
            if (name == "xl/sharedStrings.xml")
                hasSharedStrings = true;
            if (name == "xl/styles.xml") {
                // The decoded text is not used; decoding only tests for valid UTF-8. Styles that
                // fail the test leave the whole package as it is, even if the string part is
                // missing.
                QStringDecoder decoder(QStringDecoder::Utf8);
                const QString text = decoder.decode(data);
                if (decoder.hasError())
                    return bytes;
                const QByteArray mended = removeBuiltinNumberFormats(data);
                if (mended != data) {
                    data = mended;
                    changed = true;
                }
            }
        }
        if (!hasSharedStrings) {
            entries->append({QByteArray("xl/sharedStrings.xml"),
                             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                                        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                        "count=\"0\" uniqueCount=\"0\"/>")});
            changed = true;
        }
        if (!changed)
            return bytes;
        const QByteArray out = writeEntries(*entries);
        return out.isEmpty() ? bytes : out;
    } catch (...) {
        // Covers exceptions from any step, running out of memory included.
        return bytes;
    }
}

} // namespace vorda::xlsx
