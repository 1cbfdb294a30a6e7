/*
 * Runs the certificate store against real files in a temporary folder. The fixture owns the folder
 * and makes services over it with a fixed clock; the tests start an operation, wait for its result
 * and then look at the list read back or at the bytes on disk. Two parameterized fixtures build on
 * it, one for damaged store files and one for template files that an import must refuse. The
 * remaining tests cover order, overlapping calls, failed writes, export, file permissions and the
 * number of backup copies.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include "core/utils/vorda_error.h"
#include "features/certificate/services/certificate_storage_service.h"
#include "support/await.h"
#include "support/temp_dir.h"

namespace vorda {
namespace {

using test::await;

// Midnight UTC on 1 January 2026, in milliseconds. It differs from the dates the test templates
// carry, so a stored time shows whether it came from the clock or from the template.
constexpr qint64 kNow = 1767225600000; // fixed clock of the store

// A template without elements, which the store accepts on saving although an import refuses it.
// Both dates are 1 March 2026, so a save that stamps the clock's time is visible.
CertificateTemplate named(const QString& id, const QString& name)
{
    CertificateTemplate t;
    t.id = id;
    t.name = name;
    t.createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
    t.updatedAt = t.createdAt;
    return t;
}

QStringList ids(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* id : list)
        out.append(QString::fromUtf8(id));
    return out;
}

// Keeps the stored order, so comparing the result checks places as well as membership.
QStringList idsOf(const QList<CertificateTemplate>& templates)
{
    QStringList ids;
    for (const auto& t : templates)
        ids.append(t.id);
    return ids;
}

// The same as ids() for the case tables, whose vectors cannot be passed as an initializer list.
QStringList listOf(const std::vector<const char*>& list)
{
    QStringList out;
    for (const char* id : list)
        out.append(QString::fromUtf8(id));
    return out;
}

class CertificateStoreTest : public ::testing::Test {
protected:
    QString dataDir() const { return m_dir.file(QStringLiteral("data")); }
    QString storeFile() const { return QDir(dataDir()).filePath(CertificateStorageService::fileName); }
    // Each call gives a new service over the same folder; what two services have in common is the
    // file on disk.
    CertificateStorageService makeService() const
    {
        return CertificateStorageService(dataDir(), [] { return kNow; });
    }
    // Matches the store's name followed by .bak- and a suffix. A folder that does not exist yet
    // gives an empty list.
    QStringList backups() const
    {
        return QDir(dataDir()).entryList({CertificateStorageService::fileName + QStringLiteral(".bak-*")}, QDir::Files);
    }

    test::TempDir m_dir;
};

TEST_F(CertificateStoreTest, SavesNewTemplatesFirstAndReplacesAStoredOneInItsPlace)
{
    auto service = makeService();
    // A store that was not written yet reads as an empty list, not as an error.
    EXPECT_TRUE(await(service.loadSavedTemplates()).isEmpty());

    EXPECT_TRUE(await(service.saveTemplate(named(QStringLiteral("a"), QStringLiteral("A")))));
    EXPECT_TRUE(QFileInfo::exists(storeFile()));
    EXPECT_TRUE(await(service.saveTemplate(named(QStringLiteral("b"), QStringLiteral("B")))));
    EXPECT_TRUE(await(service.saveTemplate(named(QStringLiteral("c"), QStringLiteral("C")))));
    // New templates go to the front: saving a, b and c in turn gives a, then b a, then c b a.
    EXPECT_EQ(idsOf(await(service.loadSavedTemplates())), ids({"c", "b", "a"}));

    // "a" stands third: saved again it keeps that place.
    EXPECT_TRUE(await(service.saveTemplate(named(QStringLiteral("a"), QStringLiteral("A baru")))));
    const auto stored = await(service.loadSavedTemplates());
    EXPECT_EQ(idsOf(stored), ids({"c", "b", "a"}));
    EXPECT_EQ(stored[2].name, QStringLiteral("A baru"));
    // The stored copy carries the save time; the caller's template keeps its own.
    EXPECT_EQ(stored[2].updatedAt, QDateTime::fromMSecsSinceEpoch(kNow));
    // Saving again replaces the update time but leaves the creation time alone.
    EXPECT_EQ(stored[2].createdAt, QDateTime(QDate(2026, 3, 1), QTime(9, 0)));

    EXPECT_TRUE(await(service.deleteTemplate(QStringLiteral("b"))));
    EXPECT_EQ(idsOf(await(service.loadSavedTemplates())), ids({"c", "a"}));
    // Deleting an id that is not stored counts as success and leaves the list as it is.
    EXPECT_TRUE(await(service.deleteTemplate(QStringLiteral("nobody"))));
    EXPECT_EQ(idsOf(await(service.loadSavedTemplates())), ids({"c", "a"}));

    // Compact: the store is one line.
    EXPECT_FALSE(test::readAll(storeFile()).contains('\n'));
    // The file was readable at each step, so no write had a reason to keep a copy.
    EXPECT_TRUE(backups().isEmpty());
}

// The operations are started without waiting in between. If two saves both read the old list and
// then wrote their own version, one template would be lost; the final c, b, a shows that each save
// worked on the result of the one before.
TEST_F(CertificateStoreTest, ChangesStartedTogetherAllLand)
{
    auto service = makeService();
    auto first = service.saveTemplate(named(QStringLiteral("a"), QStringLiteral("A")));
    auto second = service.saveTemplate(named(QStringLiteral("b"), QStringLiteral("B")));
    // Started after two saves and before the third, whose template must therefore be missing from
    // its result.
    auto read = service.loadSavedTemplates();
    auto third = service.saveTemplate(named(QStringLiteral("c"), QStringLiteral("C")));
    EXPECT_TRUE(await(std::move(first)));
    EXPECT_TRUE(await(std::move(second)));
    // A read started between changes sees exactly the changes started before it.
    EXPECT_EQ(idsOf(await(std::move(read))), ids({"b", "a"}));
    EXPECT_TRUE(await(std::move(third)));
    EXPECT_EQ(idsOf(await(service.loadSavedTemplates())), ids({"c", "b", "a"}));
}

// A damaged store file and the ids expected from it, first on reading and then after one save.
struct BadStoreCase {
    const char* name;
    QByteArray content;
    std::vector<const char*> readIds;      // what the reading gives
    std::vector<const char*> idsAfterSave; // after saving template "new"
};

// GoogleTest calls this to print the parameter. Without it a report could be filled with the raw
// content, which for the nested case is about 100,000 bytes.
void PrintTo(const BadStoreCase& c, std::ostream* os)
{
    *os << c.name;
}

// The parameter comes in through WithParamInterface because the base fixture already derives from
// ::testing::Test; TestWithParam would bring in that class a second time.
class CertificateBadStoreTest : public CertificateStoreTest, public ::testing::WithParamInterface<BadStoreCase> {};

TEST_P(CertificateBadStoreTest, ReadsAsTheFormatSaysAndKeepsTheFileBeforeTheFirstWrite)
{
    const BadStoreCase& c = GetParam();
    // Written before the service exists, so its first read already meets the damaged file.
    m_dir.write(QStringLiteral("data/") + CertificateStorageService::fileName, c.content);
    auto service = makeService();

    EXPECT_EQ(idsOf(await(service.loadSavedTemplates())), listOf(c.readIds));
    EXPECT_TRUE(await(service.saveTemplate(named(QStringLiteral("new"), QStringLiteral("Baru")))));
    EXPECT_EQ(idsOf(await(service.loadSavedTemplates())), listOf(c.idsAfterSave));

    const QStringList kept = backups();
    // One copy although the file was read, saved over and read again. The assertion also guards
    // first() below, which must not be called on an empty list.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first(), CertificateStorageService::fileName + QStringLiteral(".bak-") + QString::number(kNow));
    // The copy must hold the original bytes, not a repaired or re-encoded form, so that the
    // content the store could not use is still there.
    EXPECT_EQ(test::readAll(QDir(dataDir()).filePath(kept.first())), c.content);

    // The rewritten store reads cleanly: a second save keeps no second copy.
    EXPECT_TRUE(await(service.saveTemplate(named(QStringLiteral("newer"), QStringLiteral("Lagi")))));
    EXPECT_EQ(backups().size(), 1);
}

// Two outcomes are covered. When the file is broken as a whole, or one template has a wrongly
// typed field, nothing is read, not even the valid "a" beside it, and a save leaves just "new". A
// stray entry that is no object is skipped: a, 5, b reads as a, b and becomes new, a, b. In both
// cases a copy is kept.
INSTANTIATE_TEST_SUITE_P(
    Store, CertificateBadStoreTest,
    ::testing::Values(
        BadStoreCase{"InvalidJson", QByteArray("[{\"id\":\"a\""), {}, {"new"}},
        BadStoreCase{"ObjectInsteadOfArray", QByteArray("{}"), {}, {"new"}},
        BadStoreCase{"OneEntryWithATextX",
                     QByteArray(R"([{"id":"a"},{"id":"b","elements":[{"id":"e","x":"10"}]}])"), {}, {"new"}},
        BadStoreCase{"NumberBetweenTemplates", QByteArray(R"([{"id":"a"},5,{"id":"b"}])"), {"a", "b"},
                     {"new", "a", "b"}},
        BadStoreCase{"NestedFiftyThousandDeep",
                     "[{\"id\":\"a\",\"extra\":" + QByteArray(50000, '[') + QByteArray(50000, ']') + "}]", {}, {"new"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CertificateStoreTest, AFailedWriteIsReportedAndLeavesTheStoreAsItWas)
{
    auto service = makeService();
    ASSERT_TRUE(await(service.saveTemplate(named(QStringLiteral("a"), QStringLiteral("A")))));
    // The bytes before the failures, compared at the end with the same file in its new place.
    const QByteArray before = test::readAll(storeFile());

    // The store's name taken by a folder: nothing of ours to replace.
    {
        // Separate from the fixture's folder, so that the store saved above stays intact for the
        // second half of the test.
        test::TempDir other;
        QDir().mkpath(other.file(QStringLiteral("d/") + CertificateStorageService::fileName));
        CertificateStorageService blocked(other.file(QStringLiteral("d")), [] { return kNow; });
        EXPECT_TRUE(await(blocked.loadSavedTemplates()).isEmpty());
        EXPECT_FALSE(await(blocked.saveTemplate(named(QStringLiteral("x"), QStringLiteral("X")))));
        // Deleting an unknown id succeeds on a normal store, but here it must report failure,
        // because there is no store file to work on.
        EXPECT_FALSE(await(blocked.deleteTemplate(QStringLiteral("x"))));
        EXPECT_TRUE(QFileInfo(other.file(QStringLiteral("d/") + CertificateStorageService::fileName)).isDir());
    }

    // The data folder replaced by a regular file after the service found it.
    const QString moved = m_dir.file(QStringLiteral("moved"));
    // The service keeps the old path. With a regular file now standing at that path, nothing can
    // be created beneath it, so both the save and the delete must fail.
    ASSERT_TRUE(QDir().rename(dataDir(), moved));
    m_dir.write(QStringLiteral("data"), "not a folder");
    EXPECT_FALSE(await(service.saveTemplate(named(QStringLiteral("b"), QStringLiteral("B")))));
    EXPECT_FALSE(await(service.deleteTemplate(QStringLiteral("a"))));
    EXPECT_EQ(test::readAll(QDir(moved).filePath(CertificateStorageService::fileName)), before);
}

// The template behind the checked-in file every_field.cert_template. A change to a value here
// needs the same change in that file. The values are picked to strain the format: quotes, an
// ampersand, angle brackets, a line break, letters outside ASCII, fractions and binary pictures.
CertificateTemplate everyFieldTemplate()
{
    CertificateTemplate t = named(QStringLiteral("tmpl_1767225600000"), QStringLiteral("Juara \"1\" & <Umum>"));
    t.description = QStringLiteral("Dua\nbaris");
    t.pageConfig = t.pageConfig.copyWith(
        {.paperSize = CertificatePaperSize::custom, .orientation = CertificateOrientation::portrait, .customWidthMm = 150.5});
    t.backgroundColorHex = QStringLiteral("#FAFCF9");
    t.backgroundImagePath = QStringLiteral("/gambar/latar.png");
    // The length is given because the data holds a zero byte. Without it QByteArray would stop
    // there and keep 8 of the 12 bytes.
    t.backgroundImageBytes = QByteArray("\x89PNG\r\n\x1a\n\x00\x01\xfe\xff", 12);
    // Differs from the creation time and has 250 milliseconds, so a format that drops fractions of
    // a second would fail the comparison.
    t.updatedAt = QDateTime(QDate(2026, 3, 2), QTime(10, 30, 15, 250));

    CertificateElement text;
    text.id = QStringLiteral("el_title");
    text.text = QStringLiteral("SERTIFIKAT {Nama} – Ünïcödé");
    text.x = 20;
    text.y = 32.5;
    text.width = 257;
    text.isBold = true;
    // Sets the picture fields that the text element leaves at their defaults, so the file covers
    // both set and unset values.
    CertificateElement photo;
    photo.id = QStringLiteral("el_foto");
    photo.type = CertificateElementType::imageVariable;
    photo.variableName = QStringLiteral("Foto");
    photo.imageBytes = QByteArray("\xff\xd8\xff\xe0", 4);
    photo.imageDirectory = QStringLiteral("/foto");
    photo.imageFit = QStringLiteral("cover");
    photo.opacity = 0.75;
    photo.zIndex = 3;
    t.elements = {text, photo};
    return t;
}

// The folder comes from a macro that the build must define as a string literal, since
// QStringLiteral takes nothing else.
QString expectedFile(const QString& name)
{
    return QDir(QStringLiteral(VORDA_CERTIFICATE_TEST_DATA)).filePath(name);
}

TEST_F(CertificateStoreTest, ATemplateFileIsIndentedInKeyOrderAndImportsBackEqual)
{
    const CertificateTemplate original = everyFieldTemplate();
    auto service = makeService();
    const QString path = m_dir.file(QStringLiteral("keluar/sub/juara.cert_template"));
    // Puts an older file at the target, so the export has to replace it completely instead of
    // appending or refusing.
    m_dir.write(QStringLiteral("keluar/sub/juara.cert_template"), "old content");
    await(service.exportTemplateToFile(original, path));

    const QByteArray expected = test::readAll(expectedFile(QStringLiteral("every_field.cert_template")));
    // An empty expectation would point to a missing test file and not to a fault in the export, so
    // the test stops here with its own message.
    ASSERT_FALSE(expected.isEmpty()) << "missing checked-in file";
    // Compared byte for byte: key order, indentation and the final line ending are part of the
    // format.
    EXPECT_EQ(test::readAll(path), expected);

    const std::optional<CertificateTemplate> imported = await(service.importTemplateFromFile(path));
    ASSERT_TRUE(imported.has_value());
    EXPECT_EQ(*imported, original); // pictures byte for byte, dates as read
    const auto stored = await(service.loadSavedTemplates());
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].id, original.id);
    // The import returns the file's own update time, 2 March, while the copy placed in the store
    // carries the clock's time.
    EXPECT_EQ(stored[0].updatedAt, QDateTime::fromMSecsSinceEpoch(kNow));
}

TEST_F(CertificateStoreTest, ImportsStoreTheFileUnderItsOwnIdOrANewOne)
{
    auto service = makeService();
    ASSERT_TRUE(await(service.saveTemplate(named(QStringLiteral("x"), QStringLiteral("X")))));
    ASSERT_TRUE(await(service.saveTemplate(named(QStringLiteral("y"), QStringLiteral("Y")))));

    // Same id twice: one stored template, replaced in its place.
    const QString withId = m_dir.write(QStringLiteral("x.json"), R"({"id":"x","name":"X dari berkas","elements":[{"id":"t"}]})");
    ASSERT_TRUE(await(service.importTemplateFromFile(withId)).has_value());
    ASSERT_TRUE(await(service.importTemplateFromFile(withId)).has_value());
    auto stored = await(service.loadSavedTemplates());
    // y was saved last and stands first; x keeps its second place through both imports.
    EXPECT_EQ(idsOf(stored), ids({"y", "x"}));
    EXPECT_EQ(stored[1].name, QStringLiteral("X dari berkas"));

    // Neither id nor name: the default name, an id from the clock, stored first.
    const QString bare = m_dir.write(QStringLiteral("bare.cert_template"), R"({"elements":[{"id":"t"}]})");
    const auto imported = await(service.importTemplateFromFile(bare));
    ASSERT_TRUE(imported.has_value());
    EXPECT_EQ(imported->name, QStringLiteral("Template Sertifikat"));
    // The generated id is checked for presence alone; the last comparison then uses whatever value
    // came back.
    EXPECT_FALSE(imported->id.isEmpty());
    stored = await(service.loadSavedTemplates());
    // The extra parentheses are needed because the macro would otherwise split its arguments at
    // the commas inside the braces.
    EXPECT_EQ(idsOf(stored), (QStringList{imported->id, QStringLiteral("y"), QStringLiteral("x")}));
}

// One file that an import must refuse. The fields are tried in a fixed order: a folder, then a
// file of a given length, then the content. With none of them set, no file is made at all.
struct HostileFileCase {
    const char* name;
    QByteArray content; // written as the file unless sparseBytes is set
    qint64 sparseBytes = 0;
    bool asFolder = false;
    const char* cause = ""; // what the refusal names, after "Gagal mengimpor template: "
};

// Builds a valid template with the given number of elements, with a comma before each one but the
// first. A count of 2 gives elements e0 and e1.
QByteArray manyElements(int count)
{
    QByteArray json = R"({"id":"big","name":"Besar","elements":[)";
    for (int i = 0; i < count; ++i)
        json += (i ? "," : "") + QByteArray(R"({"id":"e)") + QByteArray::number(i) + R"("})";
    return json + "]}";
}

void PrintTo(const HostileFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class CertificateHostileFileTest : public CertificateStoreTest, public ::testing::WithParamInterface<HostileFileCase> {};

// Imports the file through both entry points over a store that already holds one template, then
// checks that the store's bytes are the same and that no copy was made.
TEST_P(CertificateHostileFileTest, IsRefusedWithTheStoreUntouched)
{
    const HostileFileCase& c = GetParam();
    auto service = makeService();
    ASSERT_TRUE(await(service.saveTemplate(named(QStringLiteral("a"), QStringLiteral("A")))));
    const QByteArray before = test::readAll(storeFile());

    QString path = m_dir.file(QStringLiteral("hostile.cert_template"));
    if (c.asFolder) {
        QDir().mkpath(path);
    } else if (c.sparseBytes > 0) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"id\":\"big\",\"name\":\"");
        // Sets the length without writing the data from here, which keeps a case just past the 64
        // MB cap quick. The start is unfinished JSON, so the expected message about size also
        // shows that the length is checked before the content is parsed.
        ASSERT_TRUE(file.resize(c.sparseBytes));
    } else if (!c.content.isNull()) {
        // The test is for null, not for empty: QByteArray("") is empty but not null and gives a
        // file of zero bytes, while QByteArray() gives no file.
        m_dir.write(QStringLiteral("hostile.cert_template"), c.content);
    }

    const CertificateStorageService::ImportOutcome outcome = await(service.importTemplateFile(path));
    EXPECT_FALSE(outcome.tmpl.has_value());
    // The whole sentence is compared, so a file refused for the wrong reason fails as well.
    EXPECT_EQ(outcome.error, QStringLiteral("Gagal mengimpor template: ") + QString::fromUtf8(c.cause));
    EXPECT_FALSE(await(service.importTemplateFromFile(path)).has_value());
    EXPECT_EQ(test::readAll(storeFile()), before);
    EXPECT_TRUE(backups().isEmpty());
}

// Limits are tried one step beyond: 2001 elements against 2000, the size cap plus one byte, and 64
// arrays inside one object, which makes 65 levels against 64. In InvalidUtf8 the byte C3 opens a
// two-byte character, but 28 cannot continue it.
INSTANTIATE_TEST_SUITE_P(
    Import, CertificateHostileFileTest,
    ::testing::Values(
        HostileFileCase{"Missing", QByteArray(), 0, false, "berkas tidak ditemukan."},
        HostileFileCase{"Folder", QByteArray(), 0, true, "berkas tidak dapat dibaca."},
        HostileFileCase{"Array", QByteArray(R"([{"id":"a"}])"), 0, false, "isi berkas bukan satu template (objek JSON)."},
        HostileFileCase{"NotJson", QByteArray("id: a"), 0, false, "isi berkas bukan JSON yang valid."},
        HostileFileCase{"Empty", QByteArray(""), 0, false, "isi berkas bukan JSON yang valid."},
        HostileFileCase{"InvalidUtf8", QByteArray("{\"id\":\"b\",\"name\":\"\xc3\x28\"}"), 0, false,
                        "isi berkas bukan JSON yang valid."},
        HostileFileCase{"TextWhereANumberBelongs", QByteArray(R"({"id":"b","elements":[{"x":"10"}]})"), 0, false,
                        "Data sertifikat tidak valid pada kunci \"x\""},
        HostileFileCase{"ElementsNotAList", QByteArray(R"({"id":"b","elements":{"x":1}})"), 0, false,
                        "Data sertifikat tidak valid pada kunci \"elements\""},
        HostileFileCase{"NoElementsKey", QByteArray(R"({"id":"b","name":"B"})"), 0, false,
                        "template tidak memuat elemen apa pun."},
        HostileFileCase{"EmptyElements", QByteArray(R"({"id":"b","elements":[]})"), 0, false,
                        "template tidak memuat elemen apa pun."},
        HostileFileCase{"MoreElementsThanTheLimit", manyElements(CertificateStorageService::kMaxTemplateElements + 1), 0, false,
                        "template memuat 2001 elemen, lebih dari batas 2000 elemen."},
        HostileFileCase{"LargerThanTheCap", QByteArray(), CertificateStorageService::kMaxTemplateFileBytes + 1, false,
                        "berkas lebih besar dari batas 64 MB."},
        // 100 KB of brackets once overflowed the stack of whoever copied the value.
        HostileFileCase{"FiftyThousandLevelsDeep",
                        "{\"name\":\"x\",\"extra\":" + QByteArray(50000, '[') + QByteArray(50000, ']') + "}", 0, false,
                        "Data JSON bersarang terlalu dalam (lebih dari 64 tingkat)."},
        HostileFileCase{"OneLevelPastTheLimit",
                        "{\"name\":\"x\",\"extra\":" + QByteArray(64, '[') + QByteArray(64, ']') + "}", 0, false,
                        "Data JSON bersarang terlalu dalam (lebih dari 64 tingkat)."}),
    [](const auto& info) { return std::string(info.param.name); });

// The counterpart of the 2001-element case: the limit itself is still accepted.
TEST_F(CertificateStoreTest, ADesignAtTheElementLimitImports)
{
    auto service = makeService();
    const QString path = m_dir.write(QStringLiteral("limit.cert_template"), manyElements(CertificateStorageService::kMaxTemplateElements));
    const CertificateStorageService::ImportOutcome outcome = await(service.importTemplateFile(path));
    ASSERT_TRUE(outcome.tmpl.has_value()) << outcome.error.toStdString();
    EXPECT_EQ(outcome.tmpl->elements.size(), CertificateStorageService::kMaxTemplateElements);
    EXPECT_TRUE(outcome.error.isEmpty());
}

TEST_F(CertificateStoreTest, TheStoreIsReadableByItsOwnerOnly)
{
    // Asks the disk anew on each call. Mode 0600 passes; 0644 fails because group and others may
    // read. The owner's execute bit is not looked at.
    const auto ownerOnly = [this] {
        const QFileDevice::Permissions p = QFileInfo(storeFile()).permissions();
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        return (p & others) == 0 && p.testFlag(QFileDevice::ReadOwner) && p.testFlag(QFileDevice::WriteOwner);
    };
    auto service = makeService();
    ASSERT_TRUE(await(service.saveTemplate(named(QStringLiteral("a"), QStringLiteral("A")))));
    EXPECT_TRUE(ownerOnly());
    // A delete rewrites the file as well, so the permissions must hold after that path too, not
    // just after a save.
    ASSERT_TRUE(await(service.deleteTemplate(QStringLiteral("a"))));
    EXPECT_TRUE(ownerOnly());
}

// Calls the static reader directly. It throws a VordaError where the import returns an outcome,
// and its wording is its own, so the checks look for a telling part of the sentence.
TEST_F(CertificateStoreTest, ARefusedFileSaysWhy)
{
    const QString deep = m_dir.write(QStringLiteral("deep.cert_template"),
                                     "{\"extra\":" + QByteArray(5000, '[') + QByteArray(5000, ']') + "}");
    const QString list = m_dir.write(QStringLiteral("list.cert_template"), "[]");
    const QString notJson = m_dir.write(QStringLiteral("teks.cert_template"), "id: a");
    const std::pair<QString, QString> cases[] = {{deep, QStringLiteral("terlalu dalam")},
                                                 {list, QStringLiteral("tidak berisi satu template")},
                                                 {notJson, QStringLiteral("JSON tidak valid")},
                                                 {m_dir.file(QStringLiteral("absen")), QStringLiteral("tidak ditemukan")}};
    for (const auto& [path, reason] : cases) {
        try {
            (void)CertificateStorageService::readTemplateFile(path);
            // Reached when nothing was thrown. It records the failure and lets the loop go on to
            // the remaining files.
            ADD_FAILURE() << path.toStdString();
        } catch (const VordaError& error) {
            EXPECT_TRUE(error.sentence().contains(reason)) << error.sentence().toStdString();
        }
    }
    // This template has no elements, which an import refuses but the reader accepts: the element
    // count is not part of reading.
    const QString fine = m_dir.write(QStringLiteral("ok.cert_template"), R"({"id":"k","name":"Baik"})");
    EXPECT_EQ(CertificateStorageService::readTemplateFile(fine).name, QStringLiteral("Baik"));
}

// The clock stands still, so the five rounds would give their copies the same time in the name.
// Three separate copies must remain all the same, which means the names have to differ by more
// than the time.
TEST_F(CertificateStoreTest, AnUnreadableStoreSavedAgainAndAgainKeepsThreeCopies)
{
    auto service = makeService();
    for (int i = 0; i < 5; ++i) {
        // Cut off in the middle of an object, so it cannot be parsed. The number tells the rounds
        // apart when the copies are read back.
        m_dir.write(QStringLiteral("data/") + CertificateStorageService::fileName, "[{\"id\":" + QByteArray::number(i));
        EXPECT_TRUE(await(service.saveTemplate(named(QStringLiteral("t"), QStringLiteral("T")))));
        EXPECT_TRUE(QFileInfo::exists(storeFile()));
    }
    const QStringList kept = backups();
    ASSERT_EQ(kept.size(), 3);
    // The newest copy holds the last unreadable content.
    QStringList contents;
    // Read by content, because the test does not rely on which file name belongs to which round.
    for (const QString& name : kept)
        contents.append(QString::fromUtf8(test::readAll(QDir(dataDir()).filePath(name))));
    EXPECT_TRUE(contents.contains(QStringLiteral("[{\"id\":4")));
    // Round 4 must be kept and round 0 dropped; which of the rounds between them survive is not
    // checked.
    EXPECT_FALSE(contents.contains(QStringLiteral("[{\"id\":0")));
}

// Saving reports a failure by returning false, but export has no result to return and raises
// instead. The exception has to come out through await.
TEST_F(CertificateStoreTest, ExportRaisesWhenTheFileCannotBeWritten)
{
    auto service = makeService();
    m_dir.write(QStringLiteral("plain"), "a file");
    // The parent of the target is a regular file, so neither the folder nor the file inside it can
    // be created.
    const QString path = m_dir.file(QStringLiteral("plain/juara.cert_template"));
    EXPECT_THROW(await(service.exportTemplateToFile(everyFieldTemplate(), path)), VordaError);
}

} // namespace
} // namespace vorda
