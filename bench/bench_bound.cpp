// bound FILE [--repeat N]: what one core must spend on a workbook before any
// cell is decoded. The deflated bytes of the shared strings and of every sheet
// are taken from the archive first; then, on the calling thread only, they are
// inflated with the reader's inflater (ISA-L) into one reused 256 KiB chunk, and
// in a second pass inflated and scanned for `<c` and `<si` tags. A reader on
// one core cannot beat the second figure.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <isa-l/igzip_lib.h>
#include <zip.h>

#include "bench.h"

namespace {

struct Part {
    QByteArray packed;
    bool sheet = false;
};

bool isCellTag(const char* p, const char* end)
{
    // "<c " or "<c>" or "<c/": a cell; "<col" and "<cols" are not
    return p + 2 < end && p[1] == 'c' && (p[2] == ' ' || p[2] == '>' || p[2] == '/');
}

bool isStringTag(const char* p, const char* end)
{
    return p + 3 < end && p[1] == 's' && p[2] == 'i' && (p[3] == ' ' || p[3] == '>');
}

// Inflates one part chunk by chunk; with `scan`, counts its tags as they come.
// A tag cut by a chunk's end is counted from the characters carried over.
bool inflatePart(const Part& part, bool scan, std::vector<char>& chunk, long long& tags, long long& bytes)
{
    inflate_state z;
    isal_inflate_init(&z);
    z.crc_flag = ISAL_GZIP_NO_HDR;
    z.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(part.packed.constData()));
    z.avail_in = uint32_t(part.packed.size());
    constexpr size_t carry = 4;
    size_t kept = 0;
    while (z.block_state != ISAL_BLOCK_FINISH) {
        z.next_out = reinterpret_cast<uint8_t*>(chunk.data() + kept);
        z.avail_out = uint32_t(chunk.size() - kept);
        const uint32_t room = z.avail_out;
        if (isal_inflate(&z) < 0)
            return false;
        const size_t made = room - z.avail_out;
        if (made == 0 && z.block_state != ISAL_BLOCK_FINISH)
            return false; // the stream stops short
        bytes += qint64(made);
        if (!scan)
            continue;
        const char* p = chunk.data();
        const char* end = p + kept + made;
        const char* stop = end - std::min<size_t>(carry, size_t(end - p));
        if (z.block_state == ISAL_BLOCK_FINISH)
            stop = end;
        while ((p = static_cast<const char*>(std::memchr(p, '<', size_t(stop - p))))) {
            if (part.sheet ? isCellTag(p, end) : isStringTag(p, end))
                ++tags;
            ++p;
        }
        kept = size_t(end - stop);
        std::memmove(chunk.data(), stop, kept);
    }
    return true;
}

} // namespace

int benchBound(const QStringList& args)
{
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--"))) {
        std::fprintf(stderr, "usage: vorda_bench bound FILE.xlsx [--repeat N]\n");
        return 2;
    }
    const QString path = args.first();
    const int repeat = std::max(1, option(args, QStringLiteral("--repeat"), QStringLiteral("5")).toInt());
    int error = 0;
    zip_t* archive = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &error);
    if (!archive) {
        zip_error_t why;
        zip_error_init_with_code(&why, error);
        std::fprintf(stderr, "%s cannot be opened as a workbook: %s\n", qPrintable(path), zip_error_strerror(&why));
        zip_error_fini(&why);
        return 1;
    }
    std::vector<Part> parts;
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const QByteArray name = zip_get_name(archive, zip_uint64_t(i), 0);
        const bool sheet = name.startsWith("xl/worksheets/sheet") && name.endsWith(".xml");
        if (!sheet && name != "xl/sharedStrings.xml")
            continue;
        zip_stat_t st;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0 || st.comp_method != ZIP_CM_DEFLATE) {
            std::fprintf(stderr, "%s: part %s is not deflated\n", qPrintable(path), name.constData());
            zip_close(archive);
            return 1;
        }
        Part part;
        part.sheet = sheet;
        part.packed.resize(qsizetype(st.comp_size));
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), ZIP_FL_COMPRESSED);
        const zip_int64_t got = file ? zip_fread(file, part.packed.data(), st.comp_size) : -1;
        if (file)
            zip_fclose(file);
        if (got != zip_int64_t(st.comp_size)) {
            std::fprintf(stderr, "%s: part %s cannot be read\n", qPrintable(path), name.constData());
            zip_close(archive);
            return 1;
        }
        parts.push_back(std::move(part));
    }
    zip_close(archive);
    if (parts.empty()) {
        std::fprintf(stderr, "%s holds no sheet part\n", qPrintable(path));
        return 1;
    }

    std::vector<char> chunk(256 * 1024);
    double bestInflate = 1e9, bestScan = 1e9;
    long long cells = 0, strings = 0, bytes = 0;
    for (int r = 0; r < repeat; ++r) {
        for (const bool scan : {false, true}) {
            long long cellTags = 0, stringTags = 0, made = 0;
            QElapsedTimer t;
            t.start();
            for (const Part& part : parts) {
                if (!inflatePart(part, scan, chunk, part.sheet ? cellTags : stringTags, made)) {
                    std::fprintf(stderr, "%s: a part's deflate data is broken\n", qPrintable(path));
                    return 1;
                }
            }
            const double s = seconds(t);
            if (scan) {
                bestScan = std::min(bestScan, s);
                cells = cellTags;
                strings = stringTags;
            } else {
                bestInflate = std::min(bestInflate, s);
            }
            bytes = made;
        }
    }
    std::printf("bound %s: %lld cells, %lld shared strings, %.1f MB inflated; one thread, best of %d: inflate %.4f s, "
                "inflate+scan %.4f s\n",
                qPrintable(path), cells, strings, double(bytes) / 1e6, repeat, bestInflate, bestScan);
    return 0;
}
