/*
 * Drives PowerPoint through a PowerShell script and turns the two files it leaves, a PNG of slide
 * 1 and a JSON list of its text shapes, into PptxAids. The extractor makes a temporary folder,
 * quotes the paths into the script, encodes it for the command line, runs it under a time limit
 * and reads the folder. The files are the only channel back: a run that fails or is cut off shows
 * as a missing or unusable file, and each of the two is judged apart from the other.
 */
#include "features/certificate/services/certificate_powerpoint_extractor.h"

#include <exception>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoroProcess>

#include "core/utils/bounded_json.h"

namespace vorda::powerpoint {

namespace {

// Caps in bytes for the two files: 50 MiB is 52,428,800. The LL makes the shift happen in 64 bits.
constexpr qint64 kMaxPng = 50LL << 20;
constexpr qint64 kMaxJson = 5LL << 20;

// The ASCII apostrophe and U+2018 to U+201B. A character left out here would end the literal early
// when a path contains it, and the rest would run as code.
bool isQuote(QChar c)
{
    return c == QLatin1Char('\'') || c == QChar(0x2018) || c == QChar(0x2019) || c == QChar(0x201A) || c == QChar(0x201B);
}

// None for a path that is no file, a file above the cap or a failed read. A file that exists is
// removed in each of these cases, not only after a good read.
std::optional<QByteArray> readAndRemove(const QString& path, qint64 cap)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return std::nullopt;
    std::optional<QByteArray> bytes;
    if (info.size() <= cap) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            // One byte more than the cap is asked for, so a file that grew after the size check is
            // noticed and refused instead of being cut short.
            bytes = file.read(cap + 1);
            if (file.error() != QFileDevice::NoError || bytes->size() > cap)
                bytes.reset();
        }
    }
    // The QFile above is out of scope and closed by now; Windows does not delete a file that is
    // still open this way.
    QFile::remove(path);
    return bytes;
}

} // namespace

QString powerShellLiteral(const QString& text)
{
    QString literal = QStringLiteral("'");
    for (const QChar c : text) {
        literal.append(c);
        // The quote is doubled as itself, so It's becomes 'It''s' and a curly quote becomes two
        // curly quotes.
        if (isQuote(c))
            literal.append(c);
    }
    return literal + QLatin1Char('\'');
}

QString buildExtractionScript(const QString& pptxPath, const QString& pngPath, const QString& jsonPath)
{
    // Order matters inside the script. Each text is recorded before its shape is hidden, and
    // shapes are hidden before Export, so the PNG lacks them. The JSON is written before the
    // export, so a failed export still leaves the records. Texts inside a group are hidden without
    // a record. The colour number holds red in its low byte: 255 becomes FF0000. The height
    // follows the slide's ratio: 960 by 540 points gives 1920 by 1080 pixels.
    return QStringLiteral("$ErrorActionPreference = 'SilentlyContinue'\n")
        + QStringLiteral("$pptxPath = ") + powerShellLiteral(pptxPath) + QLatin1Char('\n')
        + QStringLiteral("$pngPath = ") + powerShellLiteral(pngPath) + QLatin1Char('\n')
        + QStringLiteral("$jsonPath = ") + powerShellLiteral(jsonPath) + QLatin1Char('\n')
        + QStringLiteral(R"(try {
  $app = New-Object -ComObject 'PowerPoint.Application'
  if ($null -eq $app) { exit 1 }
  # A file from elsewhere must never run its macros.
  $app.AutomationSecurity = 3
  # ReadOnly true, Untitled false, WithWindow false: the file is never changed.
  $pres = $app.Presentations.Open($pptxPath, -1, 0, 0)
  if ($null -eq $pres) { $app.Quit(); exit 1 }
  $slide = $pres.Slides.Item(1)
  $width = 1920
  $height = [math]::Round(1920 * $pres.PageSetup.SlideHeight / $pres.PageSetup.SlideWidth)
  $records = @()
  foreach ($shape in $slide.Shapes) {
    $hasText = $false
    if ($shape.HasTextFrame -and $shape.TextFrame.HasText) {
      $hasText = $shape.TextFrame.TextRange.Text.Trim().Length -gt 0
    }
    if ($hasText) {
      $range = $shape.TextFrame.TextRange
      $rgb = [int]$range.Font.Color.RGB
      $hex = '{0:X2}{1:X2}{2:X2}' -f ($rgb -band 0xFF), (($rgb -shr 8) -band 0xFF), (($rgb -shr 16) -band 0xFF)
      $records += [pscustomobject]@{
        id = $shape.Id; name = $shape.Name; text = $range.Text.Trim()
        fontName = $range.Font.Name; fontSize = $range.Font.Size
        isBold = ($range.Font.Bold -ne 0); isItalic = ($range.Font.Italic -ne 0)
        align = $range.ParagraphFormat.Alignment; colorHex = $hex
        leftPt = $shape.Left; topPt = $shape.Top; widthPt = $shape.Width; heightPt = $shape.Height
      }
      $shape.Visible = 0
    } elseif ($shape.Type -eq 6) {
      foreach ($item in $shape.GroupItems) {
        if ($item.HasTextFrame -and $item.TextFrame.HasText -and $item.TextFrame.TextRange.Text.Trim().Length -gt 0) {
          $item.Visible = 0
        }
      }
    }
  }
  # Always an array, also for a single record.
  $json = ConvertTo-Json -Depth 3 -InputObject @($records)
  [System.IO.File]::WriteAllText($jsonPath, $json, (New-Object System.Text.UTF8Encoding($false)))
  $slide.Export($pngPath, 'PNG', $width, $height)
  $pres.Close()
  $app.Quit()
  [void][System.Runtime.InteropServices.Marshal]::ReleaseComObject($app)
} catch { }
)");
}

QString encodedCommand(const QString& script)
{
    QByteArray utf16;
    utf16.reserve(script.size() * 2);
    for (const QChar c : script) {
        // Low byte first: "A" becomes 41 00. Characters beyond U+FFFF are already two QChars and
        // pass through as their surrogate pair.
        utf16.append(char(c.unicode() & 0xFF));
        utf16.append(char(c.unicode() >> 8));
    }
    return QString::fromLatin1(utf16.toBase64());
}

PptxAids readExtractionResults(const QString& pngPath, const QString& jsonPath)
{
    PptxAids aids;
    if (const auto png = readAndRemove(pngPath, kMaxPng); png && !png->isEmpty() && !QImage::fromData(*png, "PNG").isNull())
        aids.bgBytes = png;
    if (auto json = readAndRemove(jsonPath, kMaxJson)) {
        if (json->startsWith("\xEF\xBB\xBF"))
            json->remove(0, 3);
        // The records come from another program: refused when nested deeper
        // than any store, before Qt's own (recursive) parser sees them.
        bool bounded = true;
        try {
            (void)parseBoundedJson(*json);
        } catch (const std::exception&) {
            // Only whether the bounded parser throws counts here; its result is dropped and Qt
            // parses the text again.
            bounded = false;
        }
        QJsonParseError error;
        const QJsonDocument doc = bounded ? QJsonDocument::fromJson(*json, &error) : QJsonDocument();
        // The error is filled only when fromJson ran, so the bound is tested first.
        if (bounded && error.error == QJsonParseError::NoError) {
            if (doc.isObject()) {
                aids.comShapes = QList<QVariantMap>{doc.object().toVariantMap()};
            } else if (doc.isArray()) {
                QList<QVariantMap> records;
                bool allObjects = true;
                for (const auto& item : doc.array()) {
                    // One entry that is no object discards the whole list. An empty array still
                    // gives an empty list, which is not the same as no records.
                    if (!item.isObject()) {
                        allObjects = false;
                        break;
                    }
                    records.append(item.toObject().toVariantMap());
                }
                if (allObjects)
                    aids.comShapes = records;
            }
        }
    }
    return aids;
}

// Program and arguments are taken by value because the coroutine outlives the caller's
// temporaries. True says only that the program ended in time; its exit code is not looked at.
QCoro::Task<bool> runWithLimit(QString program, QStringList arguments, std::chrono::milliseconds limit)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    // A program that reads its input meets the end at once instead of waiting for a user.
    process->setStandardInputFile(QProcess::nullDevice());
    process->start();
    auto started = qCoro(*process).waitForStarted(limit);
    if (!co_await std::move(started))
        co_return false;
    auto finished = qCoro(*process).waitForFinished(limit);
    if (co_await std::move(finished))
        co_return true;
    // Past the limit the program is ended, so it cannot write files later.
    process->kill();
    // Gives the killed program up to five seconds to go, so it is normally gone before its
    // QProcess is destroyed and the caller reads or deletes its files.
    auto ended = qCoro(*process).waitForFinished(std::chrono::milliseconds(5000));
    co_await std::move(ended);
    co_return false;
}

#ifdef Q_OS_WIN
QCoro::Task<PptxAids> PowerShellPowerPointExtractor::extract(QString pptxPath)
{
    if (!QFileInfo::exists(pptxPath))
        co_return PptxAids{};
    // A private folder per import: no other program's file is read, and two
    // imports in one millisecond do not meet.
    QTemporaryDir folder;
    if (!folder.isValid())
        co_return PptxAids{};
    const QString png = QDir::toNativeSeparators(folder.filePath(QStringLiteral("ppt_bg.png")));
    const QString json = QDir::toNativeSeparators(folder.filePath(QStringLiteral("ppt_shapes.json")));
    // The path is made absolute because PowerPoint is a process of its own, with a working
    // directory that need not be ours.
    const QString script = buildExtractionScript(QDir::toNativeSeparators(QFileInfo(pptxPath).absoluteFilePath()), png, json);
    QCoro::Task<bool> run = runWithLimit(QStringLiteral("powershell"),
                                         {QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                                          QStringLiteral("-EncodedCommand"), encodedCommand(script)},
                                         std::chrono::seconds(15));
    // The outcome is ignored on purpose: the script swallows its errors, and a run cut off after
    // writing the JSON still gives usable records.
    co_await std::move(run);
    // Reading comes before the folder goes out of scope, since its destructor deletes the
    // directory with all that is left in it.
    co_return readExtractionResults(png, json);
}
#endif

} // namespace vorda::powerpoint
