#pragma once

#include <chrono>

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "features/certificate/services/certificate_pptx_service.h"

// The pieces of asking PowerPoint (through Windows PowerShell and COM) for a
// rendering of slide 1 without its texts and for its text shapes. The pure
// parts build and run everywhere; the extractor itself exists on Windows only.
namespace vorda::powerpoint {

// A PowerShell single-quoted literal: all five quote characters PowerShell
// honours inside such a literal are doubled, so nothing in the text is ever
// interpreted ($, backticks and double quotes stay as they are).
QString powerShellLiteral(const QString& text);

// The whole script; the three paths appear only as single-quoted literals.
QString buildExtractionScript(const QString& pptxPath, const QString& pngPath, const QString& jsonPath);

// The argument of -EncodedCommand: Base64 of the script as UTF-16LE, which
// spares the script the command line's own re-quoting.
QString encodedCommand(const QString& script);

// Reads what the script wrote and deletes both files. A PNG that is empty,
// too large or does not decode gives none; the JSON gives records when it is
// an array of objects or a single object (what the conversion writes for one
// shape), else none. Never fails.
PptxAids readExtractionResults(const QString& pngPath, const QString& jsonPath);

// Runs a program with arguments (no shell) and waits at most `limit`; a
// program still running then is ended. True when it finished in time.
QCoro::Task<bool> runWithLimit(QString program, QStringList arguments, std::chrono::milliseconds limit);

#ifdef Q_OS_WIN
// The default extractor on Windows.
class PowerShellPowerPointExtractor final : public PowerPointExtractor {
public:
    QCoro::Task<PptxAids> extract(QString pptxPath) override;
};
#endif

} // namespace vorda::powerpoint
