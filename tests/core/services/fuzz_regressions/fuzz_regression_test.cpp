#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>

#include "fuzz_checks.h"
#include "support/temp_dir.h"

namespace {

// Every input a fuzzer once broke on (kept here) and the seed corpus run
// through the same checks as the fuzz targets.
QStringList inputsIn(const QStringList& folders)
{
    QStringList files;
    for (const QString& folder : folders) {
        QDirIterator it(folder, QDir::Files);
        while (it.hasNext())
            files.append(it.next());
    }
    files.sort();
    return files;
}

TEST(FuzzRegressions, CsvInputsPassTheChecks)
{
    const QStringList files = inputsIn({QStringLiteral(VORDA_FUZZ_REGRESSIONS "/csv"), QStringLiteral(VORDA_FUZZ_CORPUS "/csv")});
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

} // namespace
