#include <chrono>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include "certificate_state_test_support.h"
#include "features/certificate/services/certificate_powerpoint_extractor.h"

namespace vorda {
namespace {

using test::qs;

bool isPowerShellQuote(QChar c)
{
    return c == QLatin1Char('\'') || c == QChar(0x2018) || c == QChar(0x2019) || c == QChar(0x201A) || c == QChar(0x201B);
}

// Reads a single-quoted literal the way PowerShell does: any of the five
// quote characters ends it, unless another follows, which stands for one.
// Gives the value and the rest of the line after the literal.
std::pair<QString, QString> readLiteral(const QString& source)
{
    EXPECT_TRUE(!source.isEmpty() && isPowerShellQuote(source[0]));
    QString value;
    qsizetype i = 1;
    while (i < source.size()) {
        const QChar c = source[i];
        if (isPowerShellQuote(c)) {
            if (i + 1 < source.size() && isPowerShellQuote(source[i + 1])) {
                value.append(c);
                i += 2;
                continue;
            }
            return {value, source.mid(i + 1)};
        }
        value.append(c);
        ++i;
    }
    ADD_FAILURE() << "unterminated literal";
    return {value, {}};
}

QString assignedLiteral(const QString& script, const QString& variable, QString* rest)
{
    const QString prefix = QLatin1Char('$') + variable + QStringLiteral(" = ");
    for (const QString& line : script.split(QLatin1Char('\n'))) {
        if (line.startsWith(prefix)) {
            auto [value, after] = readLiteral(line.mid(prefix.size()));
            *rest = after;
            return value;
        }
    }
    ADD_FAILURE() << "no assignment of " << variable.toStdString();
    return {};
}

TEST(PowerPointScript, PathsSurviveAsLiteralsWhateverTheyHold)
{
    const QStringList paths = {
        qs("C:\\Users\\Rizal\\Sertifikat O'Brien.pptx"),
        QStringLiteral("C:\\Data\\Sertifikat O\u2019Brien \u2018kutip\u2019 \u201Abawah\u201B.pptx"),
        qs("C:\\$env:USERPROFILE\\`whoami`\\\"dua\" $(Remove-Item x).pptx"),
        qs("C:\\Temp\\''; Start-Process calc; '.pptx"),
    };
    for (const QString& path : paths) {
        const QString script = powerpoint::buildExtractionScript(path, qs("C:\\Temp\\a b\\bg.png"), qs("C:\\Temp\\'s.json"));
        QString rest;
        EXPECT_EQ(assignedLiteral(script, qs("pptxPath"), &rest), path);
        EXPECT_TRUE(rest.trimmed().isEmpty()) << rest.toStdString();
        EXPECT_EQ(assignedLiteral(script, qs("jsonPath"), &rest), qs("C:\\Temp\\'s.json"));
        EXPECT_TRUE(rest.trimmed().isEmpty());
    }
}

TEST(PowerPointScript, OpensReadOnlyWithoutMacrosAndAlwaysWritesAnArray)
{
    const QString script = powerpoint::buildExtractionScript(qs("C:\\a.pptx"), qs("C:\\b.png"), qs("C:\\c.json"));
    EXPECT_TRUE(script.contains(qs("$app.AutomationSecurity = 3")));
    EXPECT_LT(script.indexOf(qs("AutomationSecurity")), script.indexOf(qs("Presentations.Open")));
    EXPECT_TRUE(script.contains(qs("Presentations.Open($pptxPath, -1, 0, 0)")));
    EXPECT_TRUE(script.contains(qs("ConvertTo-Json -Depth 3 -InputObject @($records)")));
    EXPECT_TRUE(script.contains(qs("'PowerPoint.Application'")));
    EXPECT_TRUE(script.contains(qs("$slide.Export($pngPath, 'PNG', $width, $height)")));
    // No path inside a double-quoted string anywhere.
    EXPECT_FALSE(script.contains(QLatin1Char('"')));

    // -EncodedCommand carries exactly the script as UTF-16LE.
    const QByteArray decoded = QByteArray::fromBase64(powerpoint::encodedCommand(script).toLatin1());
    EXPECT_EQ(QString::fromUtf16(reinterpret_cast<const char16_t*>(decoded.constData()), decoded.size() / 2), script);
}

struct ResultCase {
    const char* name;
    QByteArray png;  // null: no file
    QByteArray json; // null: no file
    bool expectBackground;
    int expectRecords; // -1: none
};

void PrintTo(const ResultCase& c, std::ostream* os)
{
    *os << c.name;
}

class PowerPointResultTest : public ::testing::TestWithParam<ResultCase> {};

TEST_P(PowerPointResultTest, ReadsWhatTheScriptWroteAndRemovesIt)
{
    const ResultCase& c = GetParam();
    test::TempDir dir;
    const QString png = dir.file(qs("ppt_bg.png"));
    const QString json = dir.file(qs("ppt_shapes.json"));
    if (!c.png.isNull())
        dir.write(qs("ppt_bg.png"), c.png);
    if (!c.json.isNull())
        dir.write(qs("ppt_shapes.json"), c.json);

    const PptxAids aids = powerpoint::readExtractionResults(png, json);
    EXPECT_EQ(aids.bgBytes.has_value(), c.expectBackground);
    if (c.expectRecords < 0) {
        EXPECT_FALSE(aids.comShapes.has_value());
    } else {
        ASSERT_TRUE(aids.comShapes.has_value());
        EXPECT_EQ(aids.comShapes->size(), c.expectRecords);
    }
    EXPECT_FALSE(QFileInfo::exists(png));
    EXPECT_FALSE(QFileInfo::exists(json));
}

const QByteArray kTwo = R"([{"id":2,"fontSize":24,"leftPt":10},{"id":3,"fontSize":12}])";

INSTANTIATE_TEST_SUITE_P(
    PowerPoint, PowerPointResultTest,
    ::testing::Values(ResultCase{"Both", test::pngBytes(), kTwo, true, 2},
                      ResultCase{"ByteOrderMark", QByteArray(), "\xEF\xBB\xBF" + kTwo, false, 2},
                      ResultCase{"OneShapeAsASingleObject", test::pngBytes(), R"({"id":2})", true, 1},
                      ResultCase{"BlankJson", test::pngBytes(), "  \n", true, -1},
                      ResultCase{"NotAnArray", test::pngBytes(), "42", true, -1},
                      ResultCase{"AnItemThatIsNoObject", test::pngBytes(), R"([{"id":2},7])", true, -1},
                      ResultCase{"EmptyPicture", QByteArray(""), kTwo, false, 2},
                      ResultCase{"NotAPicture", QByteArray("<html>"), QByteArray(), false, -1},
                      ResultCase{"NothingWritten", QByteArray(), QByteArray(), false, -1},
                      ResultCase{"NestedTooDeep", test::pngBytes(),
                                 "[{\"id\":2,\"x\":" + QByteArray(5000, '[') + QByteArray(5000, ']') + "}]", true, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PowerPointProcess, AProgramPastItsLimitIsEnded)
{
    const QString sh = QStandardPaths::findExecutable(qs("sh"));
    if (sh.isEmpty())
        GTEST_SKIP() << "no sh";
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(test::await(powerpoint::runWithLimit(sh, {qs("-c"), qs("sleep 30")}, std::chrono::milliseconds(300))));
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(test::await(powerpoint::runWithLimit(sh, {qs("-c"), qs("exit 3")}, std::chrono::milliseconds(5000))));
    EXPECT_FALSE(test::await(powerpoint::runWithLimit(qs("/nonexistent/powershell"), {}, std::chrono::milliseconds(1000))));
}

TEST(PowerPointProcess, WithoutPowerPointTheImportRunsFromThePackage)
{
    const PptxAids aids = test::await(CertificatePptxService::_extractViaPowerPoint(qs("/nowhere/x.pptx")));
    EXPECT_FALSE(aids.bgBytes.has_value());
    EXPECT_FALSE(aids.comShapes.has_value());
}

} // namespace
} // namespace vorda
