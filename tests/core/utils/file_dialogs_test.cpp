/*
 * Checks what FileDialogs says and does without a real desktop: the size text, the pickers, the
 * default output folder and the two calls that open a file or a folder. Picker and opening tests
 * create a FakeDialogs first, script its answers if needed, call the static FileDialogs methods,
 * and then read back what it recorded. A picker called with no answer left behaves as if the user
 * had cancelled. The default-folder tests work through environment variables instead; these are
 * shared by the whole process, as is the dialog back end, so both are put back after use.
 */
#include "core/utils/file_dialogs.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/utils/vorda_error.h"
#include "support/await.h"
#include "support/fake_dialogs.h"
#include "support/temp_dir.h"

using namespace vorda;
using vorda::test::FakeDialogs;
using vorda::test::ScriptedDialogBackend;

namespace {

struct BytesCase {
    const char* name;
    qint64 bytes;
    const char* text;
};

class FormatBytes : public ::testing::TestWithParam<BytesCase> {};

TEST_P(FormatBytes, GivesOneDecimalAndTheUnit)
{
    EXPECT_EQ(FileDialogs::formatBytes(GetParam().bytes), QString::fromUtf8(GetParam().text));
}

// Being qint64, it keeps the products below in 64 bits: 5 * KiB^4 is 5497558138880, far past a
// 32-bit int.
constexpr qint64 KiB = 1024;

// The unit is settled before rounding. 1048575 bytes is still below one mega, so it is divided by
// 1024 to 1023.999 and prints as 1024.0 KB, not 1.0 MB. GB is the last unit, so 5 * 1024^4 bytes
// becomes 5120.0 GB. Zero and negative sizes share a fixed text without a decimal.
INSTANTIATE_TEST_SUITE_P(Table, FormatBytes,
    ::testing::Values(
        BytesCase{"zero", 0, "0 B"},
        BytesCase{"negative", -5, "0 B"},
        BytesCase{"one", 1, "1.0 B"},
        BytesCase{"below_kilo", 1023, "1023.0 B"},
        BytesCase{"one_kilo", KiB, "1.0 KB"},
        BytesCase{"one_and_a_half_kilo", 1536, "1.5 KB"},
        // 1.25 KB: a tie, rounded away from zero like QString::number does.
        BytesCase{"tie_rounds_up", 1280, "1.3 KB"},
        BytesCase{"just_below_mega", KiB * KiB - 1, "1024.0 KB"},
        BytesCase{"one_giga", KiB * KiB * KiB, "1.0 GB"},
        BytesCase{"unit_stops_at_giga", 5 * KiB * KiB * KiB * KiB, "5120.0 GB"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pickers, SpreadsheetPickerAsksWithItsTitleAndBothCases)
{
    FakeDialogs fakes;
    // One pushed entry is the whole answer to one dialog, here three files, the middle one with an
    // empty path.
    fakes.dialogs().fileAnswers.push_back({QStringLiteral("/d/a.xlsx"), QString(), QStringLiteral("/d/b.CSV")});

    const QStringList chosen = test::await(FileDialogs::pickSpreadsheetFiles());

    // Entries without a file-system path are left out.
    EXPECT_EQ(chosen, (QStringList{QStringLiteral("/d/a.xlsx"), QStringLiteral("/d/b.CSV")}));
    ASSERT_EQ(fakes.dialogs().calls.size(), 1);
    const auto& call = fakes.dialogs().calls.first();
    EXPECT_EQ(call.kind, ScriptedDialogBackend::Call::OpenFiles);
    EXPECT_EQ(call.title, QStringLiteral("Pilih Berkas Excel / CSV"));
    ASSERT_EQ(call.nameFilters.size(), 1);
    for (const char* pattern : {"*.xlsx", "*.xls", "*.csv", "*.XLSX", "*.XLS", "*.CSV"})
        EXPECT_TRUE(call.nameFilters.first().contains(QLatin1String(pattern))) << pattern;
}

TEST(Pickers, AttachmentPickerShowsEveryFileAndCancelGivesNothing)
{
    FakeDialogs fakes;
    EXPECT_TRUE(test::await(FileDialogs::pickAttachmentFiles()).isEmpty());
    ASSERT_EQ(fakes.dialogs().calls.size(), 1);
    EXPECT_EQ(fakes.dialogs().calls.first().title, QStringLiteral("Pilih Berkas Lampiran Email"));
    EXPECT_TRUE(fakes.dialogs().calls.first().nameFilters.isEmpty());
}

TEST(Pickers, OutputFolderPassesTheStartFolder)
{
    FakeDialogs fakes;
    // A single answer serves the first call; the second call below finds none and so reads as
    // cancelled.
    fakes.dialogs().folderAnswers.push_back(QStringLiteral("/out"));

    EXPECT_EQ(test::await(FileDialogs::pickOutputDirectory(QStringLiteral("/start"))), QStringLiteral("/out"));
    ASSERT_EQ(fakes.dialogs().calls.size(), 1);
    EXPECT_EQ(fakes.dialogs().calls.first().title, QStringLiteral("Pilih Folder Tujuan Penyimpanan"));
    EXPECT_EQ(fakes.dialogs().calls.first().startFolder, QStringLiteral("/start"));

    EXPECT_EQ(test::await(FileDialogs::pickOutputDirectory()), std::nullopt);
    EXPECT_EQ(fakes.dialogs().calls.last().startFolder, std::nullopt);
}

TEST(Pickers, SavePathJoinsTheChosenFolderWithoutAStartFolder)
{
    FakeDialogs fakes;
    fakes.dialogs().folderAnswers.push_back(QStringLiteral("/home/u/Out"));

    EXPECT_EQ(test::await(FileDialogs::pickSaveSpreadsheetPath(QStringLiteral("Report.xlsx"))),
              QStringLiteral("/home/u/Out/Report.xlsx"));
    EXPECT_EQ(fakes.dialogs().calls.first().startFolder, std::nullopt);
    // Cancelled.
    EXPECT_EQ(test::await(FileDialogs::pickSaveSpreadsheetPath(QStringLiteral("Report.xlsx"))), std::nullopt);
}

TEST(Pickers, DialogFailuresReachTheCaller)
{
    FakeDialogs fakes;
    fakes.dialogs().failure = QStringLiteral("start folder refused");
    EXPECT_THROW(test::await(FileDialogs::pickOutputDirectory(QStringLiteral("/nowhere"))), VordaError);
}

TEST(Pickers, WithoutABackEndEveryPickerAnswersCancelled)
{
    // The back end is static, so the old one is kept and put back for later tests. The checks in
    // between are EXPECTs: a failed ASSERT would return before the last line and leave the null in
    // place.
    const auto previous = FileDialogs::dialogBackend();
    FileDialogs::setDialogBackend(nullptr);
    EXPECT_TRUE(test::await(FileDialogs::pickSpreadsheetFiles()).isEmpty());
    EXPECT_EQ(test::await(FileDialogs::pickOutputDirectory()), std::nullopt);
    FileDialogs::setDialogBackend(previous);
}

// The platform reads HOME and XDG_CONFIG_HOME on every lookup.
class DefaultOutputFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_home = qgetenv("HOME");
        m_config = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", home.path().toUtf8());
        // XDG_CONFIG_HOME is moved as well, since Qt looks there for user-dirs.dirs, which can
        // send Downloads elsewhere. The new temporary home has no such file, so the standard names
        // apply.
        qputenv("XDG_CONFIG_HOME", home.file(QStringLiteral(".config")).toUtf8());
    }
    void TearDown() override
    {
        qputenv("HOME", m_home);
        // qgetenv returns an empty array both for an unset and for an empty variable; both are put
        // back as unset.
        if (m_config.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_config);
    }

    test::TempDir home;

private:
    QByteArray m_home;
    QByteArray m_config;
};

TEST_F(DefaultOutputFolder, IsDownloadsWhenItExists)
{
    ASSERT_TRUE(QDir().mkpath(home.file(QStringLiteral("Downloads"))));
    EXPECT_EQ(FileDialogs::getDefaultOutputDirectory(), home.file(QStringLiteral("Downloads")));
}

TEST_F(DefaultOutputFolder, IsDocumentsUncheckedWithoutDownloads)
{
    // The fallback is returned although the folder does not exist, and asking for it does not
    // create it.
    EXPECT_EQ(FileDialogs::getDefaultOutputDirectory(), home.file(QStringLiteral("Documents")));
    EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("Documents"))));
}

TEST_F(DefaultOutputFolder, IgnoresAFileNamedDownloads)
{
    // A plain existence check would accept this file, so the lookup has to ask for a directory.
    home.write(QStringLiteral("Downloads"), "not a folder");
    EXPECT_EQ(FileDialogs::getDefaultOutputDirectory(), home.file(QStringLiteral("Documents")));
}

// What reaches the desktop, for paths that come from editable stored history.
struct OpenCase {
    const char* name;
    const char* entry;  // made inside the temporary folder; "" = nothing made
    const char* kind;   // "file", "folder", "fifo", "none"
    bool opened;
};

class OpenFile : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenFile, OnlyExistingRegularFilesOfOurKinds)
{
    FakeDialogs fakes;
    test::TempDir dir;
    const QString path = dir.file(QString::fromUtf8(GetParam().entry));
    const std::string kind = GetParam().kind;
    if (kind == "file") {
        dir.write(QString::fromUtf8(GetParam().entry), "x");
    } else if (kind == "folder") {
        ASSERT_TRUE(QDir().mkpath(path));
    } else if (kind == "fifo") {
        // The name has an allowed ending and the entry exists, but opening a pipe without a writer
        // can block, so existence alone is not enough.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }

    FileDialogs::openFileInDefaultApp(path);

    const QStringList expected = GetParam().opened ? QStringList{path} : QStringList{};
    EXPECT_EQ(fakes.shell().openedFiles, expected);
    EXPECT_TRUE(fakes.shell().shownFolders.isEmpty());
}

// The refused rows each break one condition while meeting the others: a wrong or absent last
// ending, nothing at the path, or something there that is no regular file. In a.pdf.sh the last
// ending counts, and OUT.CSV shows that letter case does not.
INSTANTIATE_TEST_SUITE_P(Table, OpenFile,
    ::testing::Values(
        OpenCase{"workbook", "out.xlsx", "file", true},
        OpenCase{"old_workbook", "out.xls", "file", true},
        OpenCase{"csv_upper_case", "OUT.CSV", "file", true},
        OpenCase{"zip", "parts.zip", "file", true},
        OpenCase{"pdf", "Sertifikat Semua.pdf", "file", true},
        OpenCase{"pptx", "slide.pptx", "file", true},
        OpenCase{"template", "design.cert_template", "file", true},
        OpenCase{"json", "design.json", "file", true},
        OpenCase{"leading_dash", "-rf.pdf", "file", true},
        OpenCase{"script", "run.sh", "file", false},
        OpenCase{"desktop_entry", "evil.desktop", "file", false},
        OpenCase{"no_extension", "report", "file", false},
        OpenCase{"kind_only_inside_name", "a.pdf.sh", "file", false},
        OpenCase{"missing", "gone.xlsx", "none", false},
        OpenCase{"folder_named_like_a_file", "dir.xlsx", "folder", false},
        OpenCase{"fifo", "pipe.csv", "fifo", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenFolder, OnlyAnExistingFolderReachesTheShellAsItIs)
{
    FakeDialogs fakes;
    test::TempDir dir;
    // On a command line the leading dash, the space and the semicolon could be read as an option,
    // a separator and a new command; the path must arrive as one unchanged string.
    const QString folder = dir.file(QStringLiteral("-out put; rm x"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = dir.write(QStringLiteral("a.xlsx"), "x");

    FileDialogs::openFolderInExplorer(dir.file(QStringLiteral("missing")));
    FileDialogs::openFolderInExplorer(file);
    // QDir reads an empty path as the current folder, which exists, so this case needs its own
    // refusal.
    FileDialogs::openFolderInExplorer(QString());
    EXPECT_TRUE(fakes.shell().shownFolders.isEmpty());

    FileDialogs::openFolderInExplorer(folder);
    EXPECT_EQ(fakes.shell().shownFolders, QStringList{folder});
    EXPECT_TRUE(fakes.shell().openedFiles.isEmpty());
}

} // namespace
