/*
 * Checks the certificate PDF service from its smallest helpers up to whole export runs.
 * Table-driven tests pin down file naming and font shrinking, and plain tests cover colours,
 * element content, QR paths and page order by calling the service's underscore-prefixed methods
 * directly. The export tests share a fixture that owns a temporary folder and one service, push
 * generated rows and a small template through `run`, then compare the returned result, the
 * progress messages and the files on disk. A service is reused across runs within a test, so its
 * cancel flag and the output folder carry over from one run to the next.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

#include "certificate_png.h"
#include "core/utils/vorda_error.h"
#include "features/certificate/models/certificate_preset.h"
#include "features/certificate/services/certificate_pdf_service.h"
#include "support/await.h"
#include "support/temp_dir.h"

namespace vorda {
namespace {

// The keys' capitalisation matters: content tests look up `nama` against this `Nama` to show that
// column matching ignores case. There is no `Kelas` column, so that name serves as the unknown
// placeholder.
const CertificateRowValues kRizal{{u"Nama"_qs, u"Rizal Mahendra"_qs}, {u"Nomor_Sertifikat"_qs, u"089"_qs}};

struct NameCase {
    // Becomes the test's name suffix, so it has to be unique within the table and made of plain
    // letters and digits, as GoogleTest requires.
    const char* name;
    const char* pattern;
    std::vector<std::pair<const char*, const char*>> row;
    // Row number handed to the resolver; it feeds both the `{Index}` placeholder and the fallback
    // name.
    int number;
    const char* expected;
};

// The instantiated suite is registered as `Rows/CertificateFileName`, which lets the plain tests
// below use the bare suite name without a clash.
class CertificateFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(CertificateFileName, FollowsThePatternRule)
{
    const NameCase& c = GetParam();
    CertificateRowValues row;
    // Literals are decoded as UTF-8 because one row carries a multi-byte control character.
    for (const auto& [k, v] : c.row)
        row.insert(QString::fromUtf8(k), QString::fromUtf8(v));
    EXPECT_EQ(CertificatePdfService::_resolveFileName(QString::fromUtf8(c.pattern), row, c.number),
              QString::fromUtf8(c.expected));
}

// Forbidden characters are replaced one for one, never merged: nine of them before `x` give nine
// underscores. Leading dots are replaced too, so `.._x` becomes `___x`, while a name of just `..`
// uses the row-number fallback. A real `INDEX` column beats the row number, whatever its case.
// Only lower-case `.pdf` counts as an extension, so `A_R.PDF` gains a second one. The split
// literal in the last row stops the hex escape from swallowing the `f` of `fdp`.
INSTANTIATE_TEST_SUITE_P(
    Rows, CertificateFileName,
    ::testing::Values(
        NameCase{"defaultPattern", "Sertifikat_{Nama}.pdf", {{"Nama", "Rizal Mahendra"}}, 1, "Sertifikat_Rizal Mahendra.pdf"},
        NameCase{"extensionAdded", "Sertifikat_{Nama}", {{"Nama", "Rizal Mahendra"}}, 1, "Sertifikat_Rizal Mahendra.pdf"},
        NameCase{"upperCaseExtensionIsNoExtension", "A_{Nama}.PDF", {{"Nama", "R"}}, 1, "A_R.PDF.pdf"},
        NameCase{"slashAndColon", "{Nama}.pdf", {{"Nama", "a/b:c"}}, 1, "a_b_c.pdf"},
        NameCase{"allNineCharacters", "{Nama}", {{"Nama", "\\/:*?\"<>|x"}}, 1, "_________x.pdf"},
        NameCase{"controlCharacters", "{Nama}", {{"Nama", "Budi\nSantoso\t"}}, 1, "Budi_Santoso_.pdf"},
        NameCase{"emptyValueFallsBack", "{Nama}.pdf", {{"Nama", ""}}, 7, "Sertifikat_7.pdf"},
        NameCase{"blankValueFallsBack", "{Nama}", {{"Nama", "   "}}, 3, "Sertifikat_3.pdf"},
        NameCase{"indexIsTheRowNumber", "{Index}_{index}_{Nama}", {{"Nama", "R"}}, 12, "12_12_R.pdf"},
        NameCase{"indexColumnWins", "{Index}_{Nama}", {{"Nama", "R"}, {"INDEX", "A-7"}}, 12, "A-7_R.pdf"},
        NameCase{"unknownPlaceholderStays", "{Kelas}_{Nama}", {{"Nama", "R"}}, 1, "{Kelas}_R.pdf"},
        NameCase{"trimmed", "  {Nama}.pdf", {{"Nama", "R"}}, 1, "R.pdf"},
        NameCase{"deviceName", "{Nama}", {{"Nama", "CON"}}, 1, "_CON.pdf"},
        NameCase{"deviceNameLowerCase", "{Nama}.pdf", {{"Nama", "lpt1"}}, 1, "_lpt1.pdf"},
        NameCase{"twoDotsFallBack", "{Nama}", {{"Nama", ".."}}, 4, "Sertifikat_4.pdf"},
        NameCase{"leadingDotsAreNotHidden", "{Nama}", {{"Nama", ".._x"}}, 1, "___x.pdf"},
        NameCase{"rightToLeftOverrideDropped", "{Nama}", {{"Nama", "Budi\xE2\x80\xAE" "fdp.exe"}}, 1, "Budifdp.exe.pdf"}),
    [](const auto& info) { return std::string(info.param.name); });

// The limit counts UTF-8 bytes, not characters. The value is 150 × 2 = 300 bytes; after 4 bytes
// for `.pdf`, 196 remain, which is 98 whole characters, so the result is exactly 200 bytes with no
// character split.
TEST(CertificateFileName, LongNamesAreCutAt200BytesWithTheExtension)
{
    const CertificateRowValues row{{u"Nama"_qs, QString(150, QChar(0x00E9))}}; // two bytes each
    const QString name = CertificatePdfService::_resolveFileName(u"{Nama}"_qs, row, 1);
    EXPECT_TRUE(name.endsWith(u".pdf"));
    EXPECT_EQ(name.toUtf8().size(), 200);
    // Seeding the set with the case-folded name forces a collision. The name already fills the
    // limit, so adding `_2` means the stem must be shortened again.
    QSet<QString> used{name.toCaseFolded()};
    const QString second = CertificatePdfService::_uniqueFileName(name, used);
    EXPECT_TRUE(second.endsWith(u"_2.pdf"));
    EXPECT_LE(second.toUtf8().size(), 200);
}

TEST(CertificateFileName, LaterDuplicatesGetANumberIgnoringCase)
{
    // The calls build on each other through this set, so their order matters. `BUDI_2.pdf` is
    // taken by the second call, which pushes a row really named `Budi_2` to `Budi_2_2`, and the
    // last `budi` finds both the plain name and `_2` in use and gets `_3`.
    QSet<QString> used;
    EXPECT_EQ(CertificatePdfService::_uniqueFileName(u"Budi.pdf"_qs, used), u"Budi.pdf");
    EXPECT_EQ(CertificatePdfService::_uniqueFileName(u"BUDI.pdf"_qs, used), u"BUDI_2.pdf");
    EXPECT_EQ(CertificatePdfService::_uniqueFileName(u"Budi_2.pdf"_qs, used), u"Budi_2_2.pdf");
    EXPECT_EQ(CertificatePdfService::_uniqueFileName(u"budi.pdf"_qs, used), u"budi_3.pdf");
    EXPECT_EQ(CertificatePdfService::_uniqueFileName(u"Ani.pdf"_qs, used), u"Ani.pdf");
}

// The leading `#` is optional. A wrong length quietly gives black, so eight digits are not read as
// colour plus alpha and three are not expanded; six characters that are not hex digits raise
// instead.
TEST(CertificatePdfColor, SixDigitsElseBlackAndNonHexRaises)
{
    EXPECT_EQ(CertificatePdfService::_toPdfColor(u"107C41"_qs), QColor(0x10, 0x7C, 0x41));
    EXPECT_EQ(CertificatePdfService::_toPdfColor(u"#107C41"_qs), QColor(0x10, 0x7C, 0x41));
    EXPECT_EQ(CertificatePdfService::_toPdfColor(u"80107C41"_qs), QColor(0, 0, 0));
    EXPECT_EQ(CertificatePdfService::_toPdfColor(u"FFF"_qs), QColor(0, 0, 0));
    EXPECT_THROW(CertificatePdfService::_toPdfColor(u"GGGGGG"_qs), VordaError);
}

// One row of the shrink table; `length` is the number of characters in the text, whose content is
// irrelevant to the rule.
struct ShrinkCase {
    const char* name;
    int length;
    double fontSize;
    bool autoShrink;
    double expected;
};

class CertificateAutoShrink : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(CertificateAutoShrink, SizeRule)
{
    const ShrinkCase& c = GetParam();
    const CertificateElement e = CertificateElement{}.copyWith({.fontSize = c.fontSize, .autoShrink = c.autoShrink});
    // The tolerance absorbs floating-point rounding, for instance in 9.8, which a double cannot
    // hold exactly.
    EXPECT_NEAR(CertificatePdfService::_textFontSize(e, QString(c.length, u'x')), c.expected, 1e-9);
}

// Longer text shrinks more: 50 characters take 30 down to 24, a factor of 0.8, and 100 take 14
// down to 9.8, a factor of 0.7. Shrinking stops at 9, yet a size of 12 is left alone even with 300
// characters, so 13 can end up smaller than 12.
INSTANTIATE_TEST_SUITE_P(Rows, CertificateAutoShrink,
                         ::testing::Values(ShrinkCase{"fiftyAt30", 50, 30, true, 24},
                                           ShrinkCase{"hundredAt14", 100, 14, true, 9.8},
                                           ShrinkCase{"clampedAt9", 300, 13, true, 9},
                                           ShrinkCase{"twelveKeeps", 300, 12, true, 12},
                                           ShrinkCase{"shortKeeps", 25, 30, true, 30},
                                           ShrinkCase{"offKeeps", 300, 30, false, 30}),
                         [](const auto& info) { return std::string(info.param.name); });

// GoogleTest builds a new fixture per test, so folder and service start fresh each time; runs
// inside one test share both.
class CertificateExportRun : public ::testing::Test {
protected:
    // Waits for the export to finish, so callers can inspect the result and the folder straight
    // away. The target is fixed to `out()`; a test that needs another folder has to call the
    // service itself.
    CertificatePdfResult run(CertificateExportMode mode, QList<CertificateRowValues> rows,
                             const CertificateTemplate& templ, CertificatePdfService::ProgressCallback progress = {})
    {
        const CertificateExportConfig config =
            CertificateExportConfig{}.copyWith({.exportMode = mode, .outputDirectory = out()});
        return test::await(service.exportCertificates(std::move(rows), std::nullopt, config, std::move(progress), templ));
    }
    // Must stay in step with the literal `out/` prefix used where a test plants an older file
    // before exporting.
    QString out() const { return dir.file(u"out"_qs); }
    // Numbering starts at 1 to match the step numbers in the progress messages. The names are
    // distinct, so no duplicate suffix appears in the expected file names.
    static QList<CertificateRowValues> rows(int count)
    {
        QList<CertificateRowValues> list;
        for (int i = 1; i <= count; ++i)
            list.append({{u"Nama"_qs, u"Peserta "_qs + QString::number(i)}, {u"Nomor_Sertifikat"_qs, QString::number(i)}});
        return list;
    }
    // Smallest template that renders something. The failure cases alter `elements[0]` and expect
    // the id `el_name` in the message, so keep this element first and its id unchanged.
    static CertificateTemplate simple()
    {
        CertificateTemplate t;
        t.id = u"t"_qs;
        t.elements = {CertificateElement{}.copyWith({.id = u"el_name"_qs, .type = CertificateElementType::variable,
                                                     .variableName = u"Nama"_qs, .x = 20, .y = 20, .width = 200})};
        return t;
    }
    test::TempDir dir;
    CertificatePdfService service;
};

TEST_F(CertificateExportRun, NoRowsAndNoFolderFail)
{
    // The missing-rows message stands alone, while the missing-folder message below carries the
    // general failure prefix.
    EXPECT_EQ(run(CertificateExportMode::singlePdf, {}, simple()),
              CertificatePdfResult::failure(u"Tidak ada data peserta untuk diekspor."_qs));
    // A relative path is refused exactly like an empty one, with the same message. One row is
    // supplied so that the missing-rows check does not answer first.
    for (const QString& folder : {QString(), u"relatif/folder"_qs}) {
        const auto config = CertificateExportConfig{}.copyWith({.outputDirectory = folder});
        const auto result = test::await(service.exportCertificates(rows(1), std::nullopt, config, {}, simple()));
        EXPECT_EQ(result, CertificatePdfResult::failure(u"Gagal membuat sertifikat PDF: folder tujuan belum dipilih"_qs));
    }
}

TEST_F(CertificateExportRun, ReportsEachRowThenTheClosingStep)
{
    // Collects every callback as `step/total message`, so one list comparison covers count, order
    // and wording.
    QStringList seen;
    const auto progress = [&seen](int step, int total, const QString& message) {
        seen.append(QString::number(step) + u'/' + QString::number(total) + u' ' + message);
    };
    ASSERT_TRUE(run(CertificateExportMode::singlePdf, rows(2), simple(), progress).success);
    EXPECT_EQ(seen, (QStringList{u"1/2 Merender sertifikat 1 dari 2..."_qs, u"2/2 Merender sertifikat 2 dari 2..."_qs,
                                 u"2/2 Menyimpan berkas PDF gabungan..."_qs}));
    // The callback keeps appending to the same list, so it is emptied before each mode.
    seen.clear();
    ASSERT_TRUE(run(CertificateExportMode::individualFolder, rows(2), simple(), progress).success);
    // This mode has no closing step, as each file is saved in its own turn. The other two repeat
    // the last step number for their closing message, so reaching `step == total` does not yet
    // mean the run is over.
    EXPECT_EQ(seen, (QStringList{u"1/2 Menyimpan Sertifikat_Peserta 1.pdf..."_qs,
                                 u"2/2 Menyimpan Sertifikat_Peserta 2.pdf..."_qs}));
    seen.clear();
    ASSERT_TRUE(run(CertificateExportMode::zipArchive, rows(2), simple(), progress).success);
    EXPECT_EQ(seen, (QStringList{u"1/2 Mengemas Sertifikat_Peserta 1.pdf..."_qs,
                                 u"2/2 Mengemas Sertifikat_Peserta 2.pdf..."_qs, u"2/2 Membuat arsip ZIP..."_qs}));
}

TEST_F(CertificateExportRun, ResultsOfTheThreeModes)
{
    const QString combined = QDir(out()).filePath(u"Sertifikat_Gabungan.pdf"_qs);
    EXPECT_EQ(run(CertificateExportMode::singlePdf, rows(3), simple()),
              (CertificatePdfResult{true, 3, combined, out(), std::nullopt}));
    // The folder mode has no single output file, so the path is empty and only the directory is
    // reported.
    EXPECT_EQ(run(CertificateExportMode::individualFolder, rows(3), simple()),
              (CertificatePdfResult{true, 3, std::nullopt, out(), std::nullopt}));
    const QString archive = QDir(out()).filePath(u"Sertifikat_Gabungan.zip"_qs);
    EXPECT_EQ(run(CertificateExportMode::zipArchive, rows(3), simple()),
              (CertificatePdfResult{true, 3, archive, out(), std::nullopt}));
    EXPECT_TRUE(QFile::exists(combined));
    EXPECT_TRUE(QFile::exists(archive));
    // The modes write into the same folder; the pattern matches the per-row files but not
    // `Sertifikat_Gabungan`.
    EXPECT_EQ(QDir(out()).entryList({u"Sertifikat_Peserta *.pdf"_qs}, QDir::Files).size(), 3);
}

TEST_F(CertificateExportRun, CancelKeepsAnOlderCombinedFileWhole)
{
    const QString combined = dir.write(u"out/Sertifikat_Gabungan.pdf"_qs, "older");
    // Cancels from inside the progress callback, on the second of five rows, which makes the
    // moment of cancellation repeatable.
    const auto progress = [this](int step, int, const QString&) {
        if (step == 2)
            service.cancel();
    };
    EXPECT_EQ(run(CertificateExportMode::singlePdf, rows(5), simple(), progress),
              CertificatePdfResult::failure(u"Proses ekspor dibatalkan oleh pengguna."_qs));
    // The older file must survive byte for byte, so a cancelled run may not have opened it for
    // overwriting.
    EXPECT_EQ(test::readAll(combined), "older");
    // Hidden files are listed as well, so a leftover dot-named partial file would also fail the
    // check.
    EXPECT_EQ(QDir(out()).entryList(QDir::Files | QDir::Hidden), QStringList{u"Sertifikat_Gabungan.pdf"_qs});

    EXPECT_EQ(run(CertificateExportMode::zipArchive, rows(5), simple(), progress),
              CertificatePdfResult::failure(u"Proses ekspor dibatalkan oleh pengguna."_qs));
    EXPECT_FALSE(QFile::exists(QDir(out()).filePath(u"Sertifikat_Gabungan.zip"_qs)));
}

TEST_F(CertificateExportRun, CancelInTheFolderModeCountsTheFilesWritten)
{
    const auto progress = [this](int step, int, const QString&) {
        if (step == 3)
            service.cancel();
    };
    // The row being reported is still completed: cancelling at step 3 leaves three files, and the
    // failure carries that count. Files already written are kept rather than removed.
    EXPECT_EQ(run(CertificateExportMode::individualFolder, rows(6), simple(), progress),
              CertificatePdfResult::failure(u"Proses ekspor dibatalkan oleh pengguna."_qs, 3));
    EXPECT_EQ(QDir(out()).entryList(QDir::Files).size(), 3);
}

TEST_F(CertificateExportRun, CancelDuringTheFinalWriteStillSucceedsAndAStaleFlagIsCleared)
{
    const auto progress = [this](int step, int total, const QString& message) {
        // The last row and the closing step share the same step number, so the message text is
        // what tells them apart.
        if (step == total && message.startsWith(u"Menyimpan berkas"))
            service.cancel();
    };
    EXPECT_TRUE(run(CertificateExportMode::singlePdf, rows(2), simple(), progress).success);
    // The flag stays set after the successful run. The next run has to clear it at its start,
    // otherwise it would end as cancelled.
    EXPECT_TRUE(service.isCancelled);
    EXPECT_TRUE(run(CertificateExportMode::zipArchive, rows(2), simple()).success);
}

struct FailureCase {
    const char* name;
    // Takes the template by value and returns the altered copy, so each case states only its
    // difference from `simple()`.
    std::function<CertificateTemplate(CertificateTemplate)> change;
    const char* where;
};

// Uses `WithParamInterface` because the fixture already derives from `testing::Test`;
// `TestWithParam` would bring in that base a second time.
class CertificateExportFailure : public CertificateExportRun, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CertificateExportFailure, FailsTheRunWithTheMessageAndWhereItArose)
{
    for (const auto mode : {CertificateExportMode::singlePdf, CertificateExportMode::zipArchive}) {
        // The template is rebuilt for each mode, so a case's change is applied once and not
        // stacked on the previous one.
        const CertificatePdfResult result = run(mode, rows(3), GetParam().change(simple()));
        EXPECT_FALSE(result.success);
        // Unlike cancelling in the folder mode, a failure reports no certificates and no paths,
        // even if some rows were rendered.
        EXPECT_EQ(result.totalCertificates, 0);
        EXPECT_FALSE(result.outputPath || result.outputDirectory);
        ASSERT_TRUE(result.errorMessage);
        EXPECT_TRUE(result.errorMessage->startsWith(u"Gagal membuat sertifikat PDF: Exception: ")) << result.errorMessage->toStdString();
        EXPECT_TRUE(result.errorMessage->contains(u'\n'));
        EXPECT_TRUE(result.errorMessage->contains(QString::fromUtf8(GetParam().where)))
            << result.errorMessage->toStdString();
    }
    // Neither mode may leave a file behind. A folder that was never created also lists as empty.
    EXPECT_TRUE(QDir(out()).entryList(QDir::Files).isEmpty());
}

// Broken embedded bytes are fatal, whereas unreadable picture files are tolerated in a later test.
// A background fault names the row but no element, since it belongs to the page. The QR text of
// 3000 lower-case letters exceeds the 2953 bytes that the largest QR symbol can hold.
INSTANTIATE_TEST_SUITE_P(
    Rows, CertificateExportFailure,
    ::testing::Values(
        FailureCase{"nonHexColour",
                    [](CertificateTemplate t) {
                        t.elements[0].colorHex = u"ZZZZZZ"_qs;
                        return t;
                    },
                    "di baris 1, elemen \"el_name\""},
        FailureCase{"nonHexBackground",
                    [](CertificateTemplate t) {
                        t.backgroundColorHex = u"#12345G"_qs;
                        return t;
                    },
                    "di baris 1"},
        FailureCase{"corruptLogo",
                    [](CertificateTemplate t) {
                        t.elements.append(CertificateElement{}.copyWith(
                            {.id = u"el_logo"_qs, .type = CertificateElementType::image, .imageBytes = QByteArray("not a picture")}));
                        return t;
                    },
                    "elemen \"el_logo\", langkah: membaca gambar"},
        FailureCase{"corruptBackgroundBytes",
                    [](CertificateTemplate t) {
                        t.backgroundImageBytes = QByteArray("garbage");
                        return t;
                    },
                    "langkah: gambar latar"},
        FailureCase{"qrTooLong",
                    [](CertificateTemplate t) {
                        t.elements.append(CertificateElement{}.copyWith(
                            {.id = u"el_qr"_qs, .type = CertificateElementType::qrCode, .qrPattern = QString(3000, u'x')}));
                        return t;
                    },
                    "elemen \"el_qr\", langkah: membuat QR Code"}),
    [](const auto& info) { return std::string(info.param.name); });

// A PNG header that states a size its data does not have: the budget acts
// on what the header says, before anything is decoded.
QByteArray pngClaiming(quint32 side, char variant)
{
    // The chunk type comes first in the buffer because the PNG checksum covers type and data, but
    // not the length field.
    QByteArray ihdr("IHDR");
    // Writes width and then height, both equal to `side`, most significant byte first; 10000
    // becomes 00 00 27 10.
    for (int k = 0; k < 2; ++k)
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr.append(char((side >> shift) & 0xFF));
    // The explicit length is needed because the literal contains zero bytes, which would otherwise
    // end it early.
    ihdr += QByteArray("\x08\x02\x00\x00\x00", 5);
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : ihdr) {
        // Without the cast, a byte above 0x7F would be sign-extended where `char` is signed and
        // disturb the upper checksum bits.
        crc ^= quint8(c);
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is applied only when that bit is set.
        for (int b = 0; b < 8; ++b)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc = ~crc;
    // Signature plus chunk length: 0x0d is 13, the 8 size bytes and the 5 bytes after them.
    QByteArray png = QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12) + ihdr;
    for (int shift = 24; shift >= 0; shift -= 8)
        png.append(char((crc >> shift) & 0xFF));
    // An empty data chunk: the header reads, the pixels never decode.
    png += QByteArray("\x00\x00\x00\x00IDAT\x35\xaf\x06\x1e", 12);
    // The extra byte after the end chunk leaves the header untouched but makes the buffers differ,
    // so they do not count as copies of one picture.
    return png + QByteArray("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12) + QByteArray(1, variant);
}

TEST_F(CertificateExportRun, CopiesOfOnePictureAreDecodedAndStoredOnce)
{
    const QByteArray png = test::pngBytes(64, 48, Qt::darkGreen);
    CertificateTemplate t = simple();
    for (int i = 0; i < 50; ++i) {
        // Each element its own buffer, as after reading a template file.
        t.elements.append(CertificateElement{}.copyWith({.id = u"img_"_qs + QString::number(i), .type = CertificateElementType::image,
                                                         .x = 10.0 + i, .y = 40, .width = 30, .height = 30,
                                                         .imageBytes = QByteArray(png.constData(), png.size())}));
    }
    // Fifty elements on two pages ask for the picture a hundred times. Since the buffers are
    // separate, sharing has to go by content rather than by address.
    const CertificatePdfResult result = run(CertificateExportMode::singlePdf, rows(2), t);
    ASSERT_TRUE(result.success) << result.errorMessage.value_or(QString()).toStdString();
    // Counts the raw text in the file, so it depends on the writer using exactly this spelling in
    // an uncompressed dictionary.
    EXPECT_EQ(test::readAll(*result.outputPath).count("/Subtype /Image"), 1);
}

TEST_F(CertificateExportRun, PicturesPastThePixelBudgetFailNamingThePicture)
{
    CertificateTemplate t = simple();
    // Each header claims 10000 × 10000, or 100 megapixels. Three of them fit; the fourth, `img_3`,
    // brings the sum to 400 and is the one the error names.
    for (int i = 0; i < 5; ++i)
        t.elements.append(CertificateElement{}.copyWith({.id = u"img_"_qs + QString::number(i), .type = CertificateElementType::image,
                                                         .imageBytes = pngClaiming(10000, char(i))}));
    const CertificatePdfResult result = run(CertificateExportMode::singlePdf, rows(1), t);
    EXPECT_FALSE(result.success);
    ASSERT_TRUE(result.errorMessage);
    EXPECT_TRUE(result.errorMessage->contains(u"megapiksel"_qs)) << result.errorMessage->toStdString();
    EXPECT_TRUE(result.errorMessage->contains(u"elemen \"img_3\""_qs)) << result.errorMessage->toStdString();
}

TEST_F(CertificateExportRun, UnreadablePictureFilesNeverFailTheRun)
{
    CertificateTemplate t = simple();
    // Three kinds of bad file: one that exists but is no picture, one that is missing, and one
    // named by a row's column.
    t.backgroundImagePath = dir.write(u"bg.png"_qs, "not a picture");
    t.elements.append(CertificateElement{}.copyWith(
        {.id = u"el_logo"_qs, .type = CertificateElementType::image, .imagePath = dir.file(u"missing.png"_qs)}));
    t.elements.append(CertificateElement{}.copyWith(
        {.id = u"el_photo"_qs, .type = CertificateElementType::imageVariable, .variableName = u"Foto"_qs}));
    QList<CertificateRowValues> list = rows(2);
    // This device never reaches an end, so reading it to the end would hang the run. Only the
    // first row gets the column, which leaves the second row to cover the absent value.
    list[0].insert(u"Foto"_qs, u"/dev/zero"_qs);
    EXPECT_TRUE(run(CertificateExportMode::singlePdf, list, t).success);
}

TEST(CertificateElementContent, ByType)
{
    CertificatePdfService service;
    // The result is optional: an element with nothing to draw yields no content, which the
    // negative checks below rely on.
    const auto content = [&service](const CertificateElement& e) { return service._buildElementPdfWidget(e, kRizal, std::nullopt); };
    using Kind = CertificatePdfService::ElementContent::Kind;

    // An element without an explicit type is treated as text. Known placeholders are filled in and
    // unknown ones stay as written.
    EXPECT_EQ(content(CertificateElement{}.copyWith({.text = u"Halo {Nama} {Kelas}"_qs}))->text, u"Halo Rizal Mahendra {Kelas}");
    const auto variable = CertificateElement{}.copyWith({.type = CertificateElementType::variable, .text = u"unused"_qs});
    // Without a column name the placeholder is shown with empty braces; the element's own text is
    // ignored for this type.
    EXPECT_EQ(content(variable)->text, u"{}");
    EXPECT_EQ(content(variable.copyWith({.variableName = u"nama"_qs}))->text, u"Rizal Mahendra");
    EXPECT_EQ(content(variable.copyWith({.variableName = u"Kelas"_qs}))->text, u"{Kelas}");

    // Signature text is taken literally, so the braces survive. Image bytes take precedence over
    // the text when both are set.
    const auto signature = CertificateElement{}.copyWith({.type = CertificateElementType::signature, .text = u"{Nama}"_qs});
    EXPECT_EQ(content(signature)->text, u"{Nama}");
    EXPECT_FALSE(content(signature.copyWith({.text = QString()})));
    EXPECT_EQ(content(signature.copyWith({.imageBytes = test::pngBytes()}))->kind, Kind::image);
    // Empty bytes count as none and do not fall back to the file.
    EXPECT_FALSE(content(CertificateElement{}.copyWith(
        {.type = CertificateElementType::image, .imagePath = u"/nonexistent.png"_qs, .imageBytes = QByteArray()})));

    const auto qr = CertificateElement{}.copyWith({.type = CertificateElementType::qrCode});
    EXPECT_FALSE(content(qr));
    // A pattern that resolves to an empty string counts as nothing to encode, the same as having
    // no pattern at all.
    const CertificateRowValues blank{{u"Kosong"_qs, QString()}};
    EXPECT_FALSE(service._buildElementPdfWidget(qr.copyWith({.qrPattern = u"{Kosong}"_qs}), blank, std::nullopt));
    const auto byColumn = content(qr.copyWith({.variableName = u"Nomor_Sertifikat"_qs}));
    // Has to be an `ASSERT`, because the following lines dereference the optional.
    ASSERT_TRUE(byColumn);
    EXPECT_EQ(byColumn->kind, Kind::qrCode);
    EXPECT_EQ(byColumn->qrCode.size, CertificateQrCode::encode(u"089"_qs).size);
}

TEST(CertificateQrCode, PathCoversExactlyTheDarkModules)
{
    const CertificateQrCode qr = CertificateQrCode::encode(u"https://verifikasi.example.org/089/VDA/III/2026"_qs);
    // The smallest standard QR symbol is 21 modules wide; this also keeps the loops below from
    // passing without checking anything.
    ASSERT_GT(qr.size, 20);
    // Each module is drawn 2 units wide from the origin (10, 20). Sampling one unit in hits the
    // module's centre and avoids its edges: column 3, row 0 is probed at (17, 21).
    const QPainterPath path = qr.path(QRectF(10, 20, qr.size * 2.0, qr.size * 2.0));
    // Counts mismatches instead of asserting per module, so a wrong path gives one failure rather
    // than hundreds.
    int mismatches = 0;
    for (int row = 0; row < qr.size; ++row)
        for (int column = 0; column < qr.size; ++column)
            if (path.contains(QPointF(10 + column * 2.0 + 1, 20 + row * 2.0 + 1)) != qr.isDark(column, row))
                ++mismatches;
    EXPECT_EQ(mismatches, 0);
    // Finder pattern corners: dark.
    EXPECT_TRUE(qr.isDark(0, 0) && qr.isDark(qr.size - 1, 0) && qr.isDark(0, qr.size - 1));
    EXPECT_THROW(CertificateQrCode::encode(QString(3000, u'x')), VordaError);
}

TEST(CertificatePage, HiddenElementsAreLeftOutAndOrderFollowsZIndexStably)
{
    CertificatePdfService service;
    CertificateTemplate t;
    // `b` and `c` share index 1 and must keep their list order, while `a` moves behind them with
    // index 2. An unstable sort could swap the equal pair and change which one is painted on top.
    t.elements = {CertificateElement{}.copyWith({.id = u"a"_qs, .text = u"a"_qs, .zIndex = 2}),
                  CertificateElement{}.copyWith({.id = u"b"_qs, .text = u"b"_qs, .zIndex = 1}),
                  CertificateElement{}.copyWith({.id = u"hidden"_qs, .text = u"h"_qs, .isVisible = false}),
                  CertificateElement{}.copyWith({.id = u"c"_qs, .text = u"c"_qs, .zIndex = 1})};
    const auto page = service._buildPdfPage(kRizal, t);
    QStringList ids;
    for (const auto& item : page.items)
        ids.append(item.element.id);
    EXPECT_EQ(ids, (QStringList{u"b"_qs, u"c"_qs, u"a"_qs}));
    EXPECT_NEAR(page.widthPt, 841.8897637795, 1e-6);
}

} // namespace
} // namespace vorda
