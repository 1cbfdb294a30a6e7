#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "features/certificate/models/certificate_element.h"
#include "features/certificate/models/certificate_placeholders.h"
#include "support/temp_dir.h"

namespace vorda {
namespace {

using certificate_placeholders::_interpolate;
using certificate_placeholders::_lookupValue;

const CertificateRowValues kRow{{u"Nama"_qs, u"Rizal Mahendra"_qs}, {u"Nomor_Sertifikat"_qs, u"089/VDA/III/2026"_qs},
                                {u"Kosong"_qs, QString()}};

struct FillCase {
    const char* name;
    const char* text;
    const char* expected;
};

class CertificateInterpolate : public ::testing::TestWithParam<FillCase> {};

TEST_P(CertificateInterpolate, FillsFromTheRow)
{
    EXPECT_EQ(_interpolate(QString::fromUtf8(GetParam().text), kRow), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, CertificateInterpolate,
    ::testing::Values(FillCase{"exact", "{Nama}", "Rizal Mahendra"},
                      FillCase{"trimmed", "{ Nama }", "Rizal Mahendra"},
                      FillCase{"lineBreaksAreWhiteSpace", "{\n\tNama\r\n}", "Rizal Mahendra"},
                      FillCase{"noBreakSpaceIsWhiteSpace", "{\u00a0Nama\u00a0}", "Rizal Mahendra"},
                      FillCase{"lowerCase", "{nomor_sertifikat}", "089/VDA/III/2026"},
                      FillCase{"spaceForUnderscore", "{Nomor Sertifikat}", "089/VDA/III/2026"},
                      FillCase{"hyphenForUnderscore", "{nomor-sertifikat}", "089/VDA/III/2026"},
                      FillCase{"unknownStays", "Kelas {Kelas}!", "Kelas {Kelas}!"},
                      FillCase{"emptyBracesStay", "{}", "{}"},
                      FillCase{"otherCharactersAreNoPlaceholder", "{Nama.}", "{Nama.}"},
                      FillCase{"innerOfDoubleBraces", "{{Nama}}", "{Rizal Mahendra}"},
                      FillCase{"emptyValueRemoves", "a{Kosong}b", "ab"},
                      FillCase{"several", "{Nama} - {Nomor_Sertifikat}", "Rizal Mahendra - 089/VDA/III/2026"},
                      FillCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CertificateInterpolate, InsertedValuesAreNotSearchedAgain)
{
    const CertificateRowValues row{{u"A"_qs, u"{B}"_qs}, {u"B"_qs, u"no"_qs}};
    EXPECT_EQ(_interpolate(u"{A}"_qs, row), u"{B}");
}

TEST(CertificateLookup, OrderOfTheRules)
{
    const CertificateRowValues row{{u"nama"_qs, u"first"_qs}, {u"NAMA"_qs, u"second"_qs}, {u"Nama"_qs, u"exact"_qs},
                                   {u"#"_qs, u"hash"_qs}, {u"No."_qs, u"dot"_qs}};
    EXPECT_EQ(_lookupValue(row, u"Nama"_qs), u"exact");
    // A third letter-case form finds the first such key in column order.
    EXPECT_EQ(_lookupValue(row, u"NaMa"_qs), u"first");
    EXPECT_EQ(_lookupValue(row, u"n-a m_a"_qs), u"first");
    EXPECT_EQ(_lookupValue(row, u"no"_qs), u"dot");
    // A name of other characters alone finds the first key that also normalises to nothing.
    EXPECT_EQ(_lookupValue(row, u"--"_qs), u"hash");
    EXPECT_FALSE(_lookupValue(row, QString()));
    EXPECT_FALSE(_lookupValue(row, u"Kelas"_qs));
}

TEST(CertificateRowValues, InsertKeepsTheFirstPlace)
{
    CertificateRowValues row{{u"A"_qs, u"1"_qs}, {u"B"_qs, u"2"_qs}};
    row.insert(u"A"_qs, u"3"_qs);
    EXPECT_EQ(row.keys(), (QStringList{u"A"_qs, u"B"_qs}));
    EXPECT_EQ(row.value(u"A"_qs), u"3");
}

// Photo search over a real folder tree.
class CertificatePhotoSearch : public ::testing::Test {
protected:
    CertificateElement photo(std::optional<QString> folder = std::nullopt) const
    {
        return CertificateElement{}.copyWith(
            {.type = CertificateElementType::imageVariable, .variableName = u"Foto"_qs, .imageDirectory = folder});
    }
    QString touch(const QString& name) const { return dir.write(name, "x"); }
    test::TempDir dir;
};

TEST_F(CertificatePhotoSearch, BlankValuesFindNothing)
{
    EXPECT_FALSE(photo().resolveDynamicImagePath(std::nullopt, dir.path()));
    EXPECT_FALSE(photo().resolveDynamicImagePath(u"   "_qs, dir.path()));
}

TEST_F(CertificatePhotoSearch, AbsolutePathThatExists)
{
    const QString file = touch(u"x/budi.png"_qs);
    EXPECT_EQ(photo().resolveDynamicImagePath(u"  "_qs + file + u" "_qs, std::nullopt), file);
    EXPECT_FALSE(photo().resolveDynamicImagePath(dir.file(u"x/none.png"_qs), std::nullopt));
}

TEST_F(CertificatePhotoSearch, DeviceFilesAreNoPhotos)
{
    EXPECT_FALSE(photo().resolveDynamicImagePath(u"/dev/zero"_qs, std::nullopt));
}

TEST_F(CertificatePhotoSearch, OwnFolderComesFirstThenItsLooseSearch)
{
    const QString own = touch(u"own/budi.png"_qs);
    touch(u"book/budi.png"_qs);
    EXPECT_EQ(photo(dir.file(u"own"_qs)).resolveDynamicImagePath(u"budi.png"_qs, dir.file(u"book"_qs)), own);
    const QString loose = touch(u"own/ANI.JPG"_qs);
    EXPECT_EQ(photo(dir.file(u"own"_qs)).resolveDynamicImagePath(u"ani"_qs, dir.file(u"book"_qs)), loose);
}

TEST_F(CertificatePhotoSearch, ExactJoinsBeatTheLooseSearch)
{
    const QString inFoto = touch(u"book/foto/budi.png"_qs);
    touch(u"book/budi.jpg"_qs);
    EXPECT_EQ(photo().resolveDynamicImagePath(u"budi.png"_qs, dir.file(u"book"_qs)), inFoto);
    const QString inImages = touch(u"book/images/budi.png"_qs);
    EXPECT_EQ(photo().resolveDynamicImagePath(u"budi.png"_qs, dir.file(u"book"_qs)), inImages);
    const QString beside = touch(u"book/budi.png"_qs);
    EXPECT_EQ(photo().resolveDynamicImagePath(u"budi.png"_qs, dir.file(u"book"_qs)), beside);
}

TEST_F(CertificatePhotoSearch, LooseSearchOnlyInTheWorkbookFolderItself)
{
    touch(u"book/foto/citra.png"_qs);
    EXPECT_FALSE(photo().resolveDynamicImagePath(u"citra"_qs, dir.file(u"book"_qs)));
    const QString found = touch(u"book/CITRA.JPEG"_qs);
    EXPECT_EQ(photo().resolveDynamicImagePath(u"citra"_qs, dir.file(u"book"_qs)), found);
}

TEST_F(CertificatePhotoSearch, WorkingFolderLast)
{
    const QString saved = QDir::currentPath();
    touch(u"cwd/dina.png"_qs);
    QDir::setCurrent(dir.file(u"cwd"_qs));
    const auto found = photo().resolveDynamicImagePath(u"dina.png"_qs, std::nullopt);
    QDir::setCurrent(saved);
    EXPECT_EQ(found, u"dina.png"_qs);
}

TEST_F(CertificatePhotoSearch, LooseSearchMatchesStemOrWholeName)
{
    const QString a = touch(u"f/Eko.Putra.PNG"_qs);
    EXPECT_EQ(CertificateElement::_findFileInDirectory(dir.file(u"f"_qs), u"eko.putra.jpg"_qs), a);
    EXPECT_EQ(CertificateElement::_findFileInDirectory(dir.file(u"f"_qs), u"EKO.PUTRA.png"_qs), a);
    EXPECT_EQ(CertificateElement::_findFileInDirectory(dir.file(u"f"_qs), u"sub/eko.putra.gif"_qs), a);
    EXPECT_FALSE(CertificateElement::_findFileInDirectory(dir.file(u"f"_qs), u"eko"_qs));
    EXPECT_FALSE(CertificateElement::_findFileInDirectory(dir.file(u"missing"_qs), u"eko"_qs));
    QDir().mkpath(dir.file(u"g/eko.putra"_qs)); // a folder of that name is no file
    EXPECT_FALSE(CertificateElement::_findFileInDirectory(dir.file(u"g"_qs), u"eko.putra"_qs));
}

} // namespace
} // namespace vorda
