/*
 * Runs command-line PDF and QR tools and turns their standard output into Qt values that tests can
 * compare. The readers go through runTool, which blocks while the program works, so a PDF or
 * picture must be completely written before it is passed in. Check for the tools first, since a
 * missing program yields only empty output.
 */
#pragma once

#include <QImage>
#include <QList>
#include <QProcess>
#include <QRectF>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

namespace vorda::test {

// Independent readers of our PDFs: poppler-utils and zbar-tools.
inline bool hasTool(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

inline bool pdfPeersAvailable()
{
    for (const char* tool : {"pdfinfo", "pdftotext", "pdffonts", "pdfimages", "pdftoppm", "zbarimg"})
        if (!hasTool(QString::fromLatin1(tool)))
            return false;
    return true;
}

inline QString runTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // Waits at most 60 seconds. A program that cannot start gives empty text, not a test failure.
    process.waitForFinished(60000);
    if (exitCode)
        *exitCode = process.exitCode();
    return QString::fromUtf8(process.readAllStandardOutput());
}

struct PdfWord {
    QString text;
    QRectF box; // points, from the page's top-left corner
    int page = 0;
};

// Words with their boxes, from pdftotext -bbox.
inline QList<PdfWord> pdfWords(const QString& pdf)
{
    QList<PdfWord> words;
    QXmlStreamReader xml(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    // Pages count from 1, because the number goes up at the page element, before its words are
    // read.
    int page = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"page") {
            ++page;
        } else if (xml.name() == u"word") {
            // Taken before readElementText, which moves the reader on to the end tag.
            const auto a = xml.attributes();
            const double x0 = a.value(QStringLiteral("xMin")).toDouble();
            const double y0 = a.value(QStringLiteral("yMin")).toDouble();
            const double x1 = a.value(QStringLiteral("xMax")).toDouble();
            const double y1 = a.value(QStringLiteral("yMax")).toDouble();
            words.append({xml.readElementText(), QRectF(QPointF(x0, y0), QPointF(x1, y1)), page});
        }
    }
    return words;
}

inline QString pdfText(const QString& pdf)
{
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
}

inline QString pdfInfoValue(const QString& pdf, const QString& key)
{
    const QStringList lines = runTool(QStringLiteral("pdfinfo"), {pdf}).split(u'\n');
    // The colon makes the match exact: "Pages" finds "Pages: 3" and gives "3", while "Page" does
    // not match that line. An absent key gives an empty string.
    for (const QString& line : lines)
        if (line.startsWith(key + u':'))
            return line.mid(key.size() + 1).trimmed();
    return {};
}

// Renders one page to PNG and gives its path.
inline QString renderPage(const QString& pdf, int page, const QString& outBase, int dpi = 100)
{
    // Equal first and last pages limit the run to one page, and -singlefile keeps the page number
    // out of the file name, so the result is outBase plus .png.
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(dpi),
                                         QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
                                         QString::number(page), QStringLiteral("-singlefile"), pdf, outBase});
    return outBase + QStringLiteral(".png");
}

inline QStringList decodeQr(const QString& png)
{
    // Each output line becomes an entry, so a picture without a readable code gives an empty list.
    const QString out = runTool(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    return out.split(u'\n', Qt::SkipEmptyParts);
}

} // namespace vorda::test
