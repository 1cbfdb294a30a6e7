#include "core/services/excel/xlsx_read_package.h"

#include <zip.h>

#include "core/utils/vorda_error.h"

namespace vorda::xlsx {

namespace {

constexpr qsizetype kChunk = 1 << 20;

QString zipErrorText(zip_error_t* error)
{
    return QString::fromUtf8(zip_error_strerror(error));
}

} // namespace

QString notWorkbookText(const QString& detail)
{
    return QStringLiteral("File ini bukan workbook .xlsx yang valid: ") + detail;
}

Package::Package(const QByteArray& bytes)
    : m_bytes(bytes)
{
    static const char cfb[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (bytes.startsWith(QByteArray::fromRawData(cfb, 8)))
        throw VordaError(notWorkbookText(QStringLiteral(
            "file .xls lama (format biner) atau workbook yang dilindungi kata sandi tidak dapat dibaca.")));
    if (bytes.size() < 22)
        throw VordaError(notWorkbookText(QStringLiteral("isinya bukan arsip ZIP.")));
    zip_error_t error;
    zip_error_init(&error);
    m_source = zip_source_buffer_create(m_bytes.constData(), static_cast<zip_uint64_t>(m_bytes.size()), 0, &error);
    if (!m_source) {
        const QString text = zipErrorText(&error);
        zip_error_fini(&error);
        throw VordaError(notWorkbookText(text));
    }
    m_archive = zip_open_from_source(m_source, ZIP_RDONLY, &error);
    if (!m_archive) {
        const bool noZip = zip_error_code_zip(&error) == ZIP_ER_NOZIP;
        const QString text = zipErrorText(&error);
        zip_error_fini(&error);
        zip_source_free(m_source);
        m_source = nullptr;
        throw VordaError(notWorkbookText(noZip ? QStringLiteral("isinya bukan arsip ZIP.")
                                               : QStringLiteral("arsip ZIP rusak (") + text + QStringLiteral(").")));
    }
    zip_error_fini(&error);
}

Package::~Package()
{
    if (m_archive)
        zip_discard(m_archive); // frees the source too
}

std::optional<QString> Package::locate(const QString& partName) const
{
    const QByteArray name = partName.toUtf8();
    zip_int64_t index = zip_name_locate(m_archive, name.constData(), ZIP_FL_ENC_GUESS);
    if (index < 0)
        index = zip_name_locate(m_archive, name.constData(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    if (index < 0)
        return std::nullopt;
    const char* stored = zip_get_name(m_archive, static_cast<zip_uint64_t>(index), ZIP_FL_ENC_GUESS);
    if (!stored)
        return std::nullopt;
    return QString::fromUtf8(stored);
}

void Package::stream(const QString& entryName, const std::function<char*(qsizetype)>& prepare,
                     const std::function<void(qsizetype)>& commit) const
{
    const QByteArray name = entryName.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(m_archive, name.constData(), 0, &st) != 0)
        throw VordaError(notWorkbookText(QStringLiteral("bagian ") + entryName + QStringLiteral(" tidak ditemukan.")));
    const QString tooLarge = notWorkbookText(QStringLiteral("bagian ") + entryName
                                             + QStringLiteral(" melebihi 512 MB setelah diekstrak."));
    if ((st.valid & ZIP_STAT_SIZE) && st.size > static_cast<zip_uint64_t>(kPartSizeCap))
        throw VordaError(tooLarge);
    zip_file_t* file = zip_fopen(m_archive, name.constData(), 0);
    if (!file) {
        const QString text = QString::fromUtf8(zip_strerror(m_archive));
        throw VordaError(notWorkbookText(QStringLiteral("bagian ") + entryName
                                         + QStringLiteral(" tidak dapat dibuka (") + text + QStringLiteral(").")));
    }
    qint64 total = 0;
    for (;;) {
        char* room = prepare(kChunk);
        const zip_int64_t got = zip_fread(file, room, kChunk);
        if (got < 0) {
            const QString text = QString::fromUtf8(zip_file_strerror(file));
            zip_fclose(file);
            throw VordaError(notWorkbookText(QStringLiteral("bagian ") + entryName
                                             + QStringLiteral(" rusak (") + text + QStringLiteral(").")));
        }
        total += got;
        if (total > kPartSizeCap) {
            zip_fclose(file);
            throw VordaError(tooLarge);
        }
        try {
            commit(static_cast<qsizetype>(got));
        } catch (...) {
            zip_fclose(file);
            throw;
        }
        if (got == 0)
            break;
    }
    zip_fclose(file);
}

QByteArray Package::read(const QString& entryName) const
{
    QByteArray out;
    qsizetype used = 0;
    stream(
        entryName,
        [&](qsizetype n) {
            if (out.size() < used + n)
                out.resize(used + n);
            return out.data() + used;
        },
        [&](qsizetype got) { used += got; });
    out.resize(used);
    return out;
}

} // namespace vorda::xlsx
