/*
 * Replays stored inputs through the check functions of the fuzz targets as ordinary tests. Files
 * of one kind are gathered from its regression and corpus folders, sorted, read and handed to the
 * check, whose empty return string means a pass. CSV and workbook inputs must exist, while the
 * parameterised suite accepts empty folders.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>

#include "fuzz_checks.h"
#include "fuzz_documents.h"
#include "support/temp_dir.h"

namespace {

// Every input a fuzzer once broke on (kept here) and the seed corpus run
// through the same checks as the fuzz targets.
QStringList inputsIn(const QStringList& folders)
{
    QStringList files;
    for (const QString& folder : folders) {
        // Only files directly in the folder are taken, and a folder that does not exist yields
        // none, so a wrong path gives an empty list and no error.
        QDirIterator it(folder, QDir::Files);
        while (it.hasNext())
            files.append(it.next());
    }
    // Directory order depends on the file system; sorting the paths keeps failures in a stable
    // order.
    files.sort();
    return files;
}

TEST(FuzzRegressions, CsvInputsPassTheChecks)
{
    const QStringList files = inputsIn({QStringLiteral(VORDA_FUZZ_REGRESSIONS "/csv"), QStringLiteral(VORDA_FUZZ_CORPUS "/csv")});
    // Without this the loop below would pass having checked nothing.
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files)
        EXPECT_EQ(vorda::fuzz::checkCsvInput(vorda::test::readAll(file)).toStdString(), "") << file.toStdString();
}

TEST(FuzzRegressions, WorkbookInputsPassTheChecks)
{
    const QStringList files = inputsIn({QStringLiteral(VORDA_FUZZ_REGRESSIONS "/xlsx"), QStringLiteral(VORDA_FUZZ_CORPUS "/xlsx")});
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files)
        EXPECT_EQ(vorda::fuzz::checkXlsxInput(vorda::test::readAll(file)).toStdString(), "") << file.toStdString();
}

// The name is both the folder name and the test name suffix, so it may hold only letters, digits
// and underscores.
struct Kind {
    const char* name;
    QString (*check)(const QByteArray&);
};

class FuzzRegressionKinds : public ::testing::TestWithParam<Kind> {};

// The kinds whose corpus may still be empty: whatever is there passes.
TEST_P(FuzzRegressionKinds, InputsPassTheChecks)
{
    const QString kind = QString::fromLatin1(GetParam().name);
    const QStringList files = inputsIn({QStringLiteral(VORDA_FUZZ_REGRESSIONS "/") + kind, QStringLiteral(VORDA_FUZZ_CORPUS "/") + kind});
    for (const QString& file : files)
        EXPECT_EQ(GetParam().check(vorda::test::readAll(file)).toStdString(), "") << file.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fuzz, FuzzRegressionKinds,
                         ::testing::Values(Kind{"template", &vorda::fuzz::checkTemplateInput},
                                           Kind{"formula", &vorda::fuzz::checkFormulaInput},
                                           Kind{"pptx", &vorda::fuzz::checkPptxInput}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
