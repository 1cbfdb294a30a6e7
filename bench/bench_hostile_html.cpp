// The hostile cases of the HTML message renderer: each body is rendered and
// laid out in a fresh process (html-probe CASE), as the Email page preview
// does it, and its wall time and peak memory are printed.
#include <cstdio>
#include <ctime>
#include <functional>

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTextDocument>

#include "bench.h"
#include "features/email/widgets/html_email_renderer.h"

namespace {

struct HtmlCase {
    const char* name;
    const char* what;
    // The body is built only when this is called, so listing the cases costs little and a probe
    // builds just the body it was asked for.
    std::function<QString()> make;
};

QString table(int rows, int columns)
{
    QString html = QStringLiteral("<table>");
    // Each cell adds 10 characters, so 300 x 300 reserves 900,032 at once instead of growing cell
    // by cell; the row tags come on top.
    html.reserve(rows * columns * 10 + 32);
    for (int r = 0; r < rows; ++r) {
        html += QStringLiteral("<tr>");
        for (int c = 0; c < columns; ++c)
            html += QStringLiteral("<td>x</td>");
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

// A level costs 13 characters (6 to open, 7 to close) and each repeat one more for the x. 63
// levels thus make 63 * 13 + 1 = 820 characters, the divisor used by spans_at_cap. That case drops
// one repeat to leave room for the enclosing p tags, and one level because the p is itself a
// level.
QString nested(int depth, int repeats)
{
    QString html;
    for (int k = 0; k < repeats; ++k)
        html += QStringLiteral("<span>").repeated(depth) + QStringLiteral("x") + QStringLiteral("</span>").repeated(depth);
    return QStringLiteral("<p>") + html + QStringLiteral("</p>");
}

// Gives exactly `bytes` characters. One paragraph is 80 characters, so maxBlocks * 80 ends on a
// whole paragraph and yields maxBlocks of them; other lengths may cut the last one short, even
// inside a tag. The extra copy makes up for the division rounding down.
QString paragraphs(qsizetype bytes)
{
    const QString one = QStringLiteral("<p>Halo <b>Budi</b>, tagihan <i>Maret</i> sebesar Rp 1.250.000 jatuh tempo.</p>\n");
    return one.repeated(bytes / one.size() + 1).left(bytes);
}

QList<HtmlCase> htmlCases()
{
    using R = vorda::HtmlEmailRenderer;
    return {
        {"table_300x300", "a table of 300 x 300 cells", []() -> QString { return table(300, 300); }},
        {"table_700x700", "a table of 700 x 700 cells", []() -> QString { return table(700, 700); }},
        {"spans_100000", "100,000 nested spans", []() -> QString { return nested(100000, 1); }},
        {"body_10m", "a body of 10 MB of paragraphs", []() -> QString { return paragraphs(10 * 1000 * 1000); }},
        {"table_at_cap", "a table of 11 x 50 cells and its 50 headers (the cell cap)", []() -> QString { return table(11, 50); }},
        {"spans_at_cap", "spans nested 63 deep, repeated to near the size cap",
         []() -> QString { return nested(int(R::maxNestingDepth) - 1, int(R::maxBodyLength / (63 * 13 + 1)) - 1); }},
        {"body_at_cap", "paragraphs up to the block cap", []() -> QString { return paragraphs(R::maxBlocks * 80); }},
        {"body_past_cap", "paragraphs up to the body size cap (past the block cap)",
         []() -> QString { return paragraphs(R::maxBodyLength - 1); }},
        {"unclosed_tags", "4,000 unclosed <li and <p tags each",
         []() -> QString { return QStringLiteral("<ul><li>").repeated(4000) + QStringLiteral("<p x").repeated(4000); }},
        {"unclosed_one_block", "4,000 unclosed <li and <p tags in one paragraph",
         []() -> QString { return QStringLiteral("<p>") + QStringLiteral("<li>x<p x").repeated(4000) + QStringLiteral("</p>"); }},
        {"font_size_huge", "font-size: 3000000000px",
         []() -> QString { return QStringLiteral("<p><span style=\"font-size: 3000000000px\">besar</span></p>"); }},
    };
}

} // namespace

int benchHtmlProbe(const QStringList& args)
{
    for (const HtmlCase& c : htmlCases()) {
        if (QString::fromLatin1(c.name) != args.value(0))
            continue;
        // Built before the clocks start, so its time is left out, though its memory still counts
        // in the peak.
        const QString html = c.make();
        QTextDocument document;
        document.setTextWidth(480);
        QElapsedTimer timer;
        timespec cpuStart{};
        // Counts this thread's processor time only, so a wall time well above it points to waiting
        // or to work on other threads.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
        timer.start();
        vorda::HtmlEmailRenderer(html, vorda::EmailTextStyle{.fontSize = 13}).renderInto(&document);
        // Asking for the size makes Qt finish the layout, so this has to come before the elapsed
        // time is read.
        const double height = document.documentLayout()->documentSize().height();
        const double elapsed = seconds(timer);
        timespec cpuEnd{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
        // The nanosecond part may be negative and still add up: from 1.9 s to 2.1 s gives 1 - 0.8
        // = 0.2 s.
        const double cpu = double(cpuEnd.tv_sec - cpuStart.tv_sec) + double(cpuEnd.tv_nsec - cpuStart.tv_nsec) / 1e9;
        std::printf("%.3f\t%.0f\tCPU %.3f s; %.1f KB, %d blocks, height %.0f px\n", elapsed, peakMemoryMiB(), cpu,
                    html.size() / 1000.0, document.blockCount(), height);
        return 0;
    }
    std::fprintf(stderr, "unknown case\n");
    return 2;
}

int benchHostileHtml()
{
    std::printf("\n%-26s %8s %9s  %s\n", "HTML body", "time s", "peak MiB", "outcome");
    for (const HtmlCase& c : htmlCases()) {
        QProcess child;
        // Runs this same executable again. The peak a process reports never falls, so cases
        // sharing one process would hide behind the largest before them.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("html-probe"), QString::fromLatin1(c.name)});
        child.waitForFinished(-1);
        // The probe separates time, peak and outcome by tabs. A child that dies before printing
        // leaves all three columns blank, and the loop goes on to the next case.
        const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split('\t');
        std::printf("%-26s %8s %9s  %s\n", c.name, fields.value(0).constData(), fields.value(1).constData(),
                    fields.value(2).constData());
        std::printf("%-26s   (%s)\n", "", c.what);
        std::fflush(stdout);
    }
    return 0;
}
