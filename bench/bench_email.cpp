// Mail-merge benchmarks: rendering and message building for many recipients,
// a send run to a loopback SMTP server beside Python's smtplib, and the
// status write-back into a large workbook.
#include <algorithm>
#include <cstdio>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <QCoroTask>

#include "bench.h"
#include "support/await.h"
#include "core/services/excel_service.h"
#include "core/utils/vorda_error.h"
#include "features/email/services/email_service.h"
#include "features/email/services/status_writeback.h"

using namespace vorda;

namespace {

EmailRowData rowFor(int i)
{
    EmailRowData row;
    row.set(QStringLiteral("ID"), CellValue::integer(i));
    row.set(QStringLiteral("Nama"), CellValue::text(QStringLiteral("Pelanggan ") + QString::number(i)));
    row.set(QStringLiteral("Email"), CellValue::text(QStringLiteral("p") + QString::number(i) + QStringLiteral("@example.com")));
    row.set(QStringLiteral("Kota"), CellValue::text(i % 2 ? QStringLiteral("Bandung") : QStringLiteral("Jakarta")));
    row.set(QStringLiteral("Tagihan"), CellValue::real(1250.5 + i));
    return row;
}

// The subject carries two placeholders and the body three on each of its ten lines, so rendering
// one recipient means 32 substitutions.
EmailTemplate benchTemplate()
{
    EmailTemplate t;
    t.subject = QStringLiteral("Halo {Nama}, tagihan {ID}");
    QStringList lines;
    // arg() fills in only %1. The names in braces stay in the text for renderTemplate to replace
    // once per recipient.
    for (int l = 0; l < 10; ++l)
        lines.append(QStringLiteral("<p>Baris %1: {Nama} dari {Kota}, tagihan {Tagihan}</p>").arg(l));
    t.body = lines.join(QLatin1Char('\n'));
    t.isHtml = true;
    t.useDynamicAttachment = true;
    t.dynamicAttachmentMode = QStringLiteral("pattern");
    t.dynamicAttachmentFolder = QStringLiteral("/tmp/vorda-bench-none");
    return t;
}

// Times the pure CPU path with no network: two template renderings, the attachment lookup, the
// message object and its final bytes. count has to be positive; benchEmail replaces anything else
// with its default before calling.
int render(int count)
{
    const EmailTemplate t = benchTemplate();
    SmtpConfig config;
    config.username = QStringLiteral("sender@example.com");
    // The rows are built ahead of the timer, so the cost of making test data stays out of the
    // figure.
    QList<EmailRowData> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append(rowFor(i));
    // Adding up the sizes gives the megabyte figure, in units of 1,000,000 bytes.
    qint64 bytes = 0;
    QElapsedTimer timer;
    timer.start();
    // One timestamp serves the whole run, so reading the clock is not part of the cost per
    // message.
    const QDateTime now = QDateTime::currentDateTime();
    for (const EmailRowData& row : rows) {
        const QString subject = EmailService::renderTemplate(t.subject, row);
        const QString body = EmailService::renderTemplate(t.body, row);
        const QStringList attachments = EmailService::resolveAttachments(row, t);
        const MailMessage m = EmailService::_buildMessage(config, row.exact(QStringLiteral("Email"))->toText(), subject,
                                                          body, true, {}, {}, attachments);
        bytes += mime::buildMessage(m, now).size();
    }
    const double s = seconds(timer);
    std::printf("render+build: %d recipients in %.3f s = %.0f recipients/s (%.1f MB of messages)\n", count, s, count / s,
                double(bytes) / 1e6);
    return 0;
}

// Sends the messages through EmailService, then has a Python child send its own run to the same
// server, and prints both rates. The peer process must stay up across both halves. Returns 2 when
// the peer reports no usable port.
int send(int count, const QString& peerScript)
{
    // Declared before the process so that it is destroyed after it: the directory handed to the
    // peer is removed only once QProcess has ended the child.
    QTemporaryDir dir;
    QProcess peer;
    peer.setStandardErrorFile(QProcess::nullDevice()); // an undrained pipe would stall the server
    peer.start(QStringLiteral("/usr/bin/python3"),
               {peerScript, QStringLiteral("--mode"), QStringLiteral("starttls"), QStringLiteral("--dir"), dir.path()});
    QByteArray line;
    // The announcement may arrive in pieces, so output is collected until a newline shows up. Each
    // wait lasts at most 30 seconds, and a timeout or an early exit of the peer ends the loop with
    // whatever has arrived.
    while (!line.contains('\n') && peer.waitForReadyRead(30000))
        line += peer.readAllStandardOutput();
    // A missing or broken line parses to an empty object, whose port reads as 0. The single check
    // below therefore covers a failed start, a timeout and malformed output alike.
    const QJsonObject info = QJsonDocument::fromJson(line.trimmed()).object();
    const int port = info.value(QStringLiteral("port")).toInt();
    if (port <= 0) {
        std::fprintf(stderr, "the SMTP peer did not start\n");
        return 2;
    }
    SmtpTransportOptions options;
    // The peer names the CA file for its certificate; the Python client further down is given the
    // same file.
    options.testCaFile = info.value(QStringLiteral("ca")).toString();
    const EmailService service(options);
    SmtpConfig config;
    config.providerType = SmtpProviderType::custom;
    config.host = QStringLiteral("127.0.0.1");
    config.port = port;
    // The peer was started in starttls mode, so the connection begins in plain text and is not TLS
    // from the first byte.
    config.isSsl = false;
    config.username = QStringLiteral("sender@example.com");
    config.password = QStringLiteral("s3cret pass");
    const EmailTemplate t = benchTemplate();
    QElapsedTimer timer;
    timer.start();
    // Row building and rendering are inside the timed part, just as the Python loop builds its
    // message inside its own timing. Each send is awaited before the next begins, so messages
    // never overlap.
    for (int i = 0; i < count; ++i) {
        const EmailRowData row = rowFor(i);
        test::await(service.sendSingleEmail(config, row.exact(QStringLiteral("Email"))->toText(),
                                               EmailService::renderTemplate(t.subject, row),
                                               EmailService::renderTemplate(t.body, row), true, {}, {}, {}));
    }
    const double ours = seconds(timer);

    // The same messages, one connection each, from Python's own client.
    const QString client = QStringLiteral(R"(
import smtplib, ssl, sys, time
from email.message import EmailMessage
port, ca, n = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
ctx = ssl.create_default_context(cafile=ca)
start = time.perf_counter()
for i in range(n):
    m = EmailMessage()
    m["From"] = "Vorda Sender <sender@example.com>"
    m["To"] = "p%d@example.com" % i
    m["Subject"] = "Halo Pelanggan %d, tagihan %d" % (i, i)
    m.set_content("\n".join("<p>Baris %d: Pelanggan %d dari Bandung, tagihan %.1f</p>" % (l, i, 1250.5 + i) for l in range(10)), subtype="html")
    with smtplib.SMTP("127.0.0.1", port) as s:
        s.starttls(context=ctx)
        s.login("sender@example.com", "s3cret pass")
        s.send_message(m)
print("%.3f" % (time.perf_counter() - start))
)");
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), client, QString::number(port),
                                                  options.testCaFile, QString::number(count)});
    // -1 removes the time limit; the default of 30 seconds could cut off a run with a large count.
    py.waitForFinished(-1);
    // Output that is not a number, such as none at all after a failed script, becomes 0. The rate
    // printed below tests for that before dividing.
    const double theirs = py.readAllStandardOutput().trimmed().toDouble();
    // Closes the peer's standard input and gives it ten seconds to exit. If it is still running
    // after that, the QProcess destructor kills it.
    peer.closeWriteChannel();
    peer.waitForFinished(10000);
    std::printf("send run, STARTTLS + login, one connection per message, %d messages:\n", count);
    std::printf("  vorda (libcurl):   %.3f s = %.1f messages/s\n", ours, count / ours);
    std::printf("  python3 smtplib:   %.3f s = %.1f messages/s\n", theirs, theirs > 0 ? count / theirs : 0.0);
    return 0;
}

// Creates a workbook, reads it back, and times only the planning of the status cells and the
// change to the file. Returns 2 if the sheet cannot be loaded again.
int writeback(int count)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("kontak.xlsx"));
    QList<Row> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i)
        rows.append(Row{CellValue::integer(i), CellValue::text(QStringLiteral("Pelanggan ") + QString::number(i)),
                        CellValue::text(QStringLiteral("p") + QString::number(i) + QStringLiteral("@example.com"))});
    ExcelService excel;
    QList<TableData> sheets;
    sheets.append(TableData(QStringLiteral("Data"), {QStringLiteral("ID"), QStringLiteral("Nama"), QStringLiteral("Email")}, rows));
    test::await(excel.exportToExcelFile(path, sheets));
    // The plan is made from the table as read from disk, not from the rows in memory. Header index
    // 0 is the first row, and the write-back call below has to use the same index.
    const std::optional<TableData> loaded = test::await(excel.readSpecificSheet(path, 0, QStringLiteral("Data")));
    if (!loaded)
        return 2;
    QList<EmailRecipientItem> recipients(count);
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < count; ++i) {
        // rowIndex counts data rows from 1, so the recipient at list position 0 belongs to row 1.
        recipients[i].rowIndex = i + 1;
        // Positions 0, 10, 20 and so on fail and the rest succeed, so the default 100000 rows
        // contain 10000 failures and both outcomes are exercised.
        recipients[i].status = i % 10 ? EmailSendStatus::success : EmailSendStatus::failed;
        recipients[i].sentAt = now;
        recipients[i].errorMessage = QStringLiteral("550 mailbox unavailable");
    }
    QElapsedTimer timer;
    timer.start();
    // The timer runs on across both steps. The first reading covers the plan alone, and
    // subtracting it from the second leaves the time spent on the file.
    const StatusWriteback plan = buildStatusWriteback(*loaded, recipients, ExcelStatusWritebackConfig());
    const double build = seconds(timer);
    test::await(writeStatusInPlace(path, QStringLiteral("Data"), 0, *loaded, plan));
    const double total = seconds(timer);
    std::printf("write-back in place, %d rows: %.3f s (statuses %.3f s, package patch %.3f s)\n", count, total, build,
                total - build);
    return 0;
}

// Collects the value after each occurrence of name, in command line order: "--attach a.pdf --html
// --attach b.pdf" gives a.pdf and b.pdf. A name in last place has no value and is ignored.
QStringList allOptions(const QStringList& args, const QString& name)
{
    QStringList out;
    for (qsizetype i = 0; i + 1 < args.size(); ++i)
        if (args[i] == name)
            out.append(args[i + 1]);
    return out;
}

// One data row's message exactly as the send run builds it, written to
// standard output; the row's log line goes to standard error.
int message(const QStringList& args)
{
    const QString sheetPath = option(args, QStringLiteral("--sheet"));
    // A missing or non-numeric row reads as 0, so the range test below rejects it together with
    // negative numbers.
    const int rowNumber = option(args, QStringLiteral("--row")).toInt();
    const QString emailColumn = option(args, QStringLiteral("--email-column"));
    const QString bodyFile = option(args, QStringLiteral("--body-file"));
    if (sheetPath.isEmpty() || rowNumber < 1 || emailColumn.isEmpty() || bodyFile.isEmpty()) {
        // Usage and errors go to standard error throughout, because standard output must carry
        // nothing but the message bytes.
        std::fprintf(stderr, "usage: vorda_bench email --message --sheet FILE [--sheet-name NAME] [--header-row N] "
                             "--row N --email-column COL --subject TEXT --body-file FILE [--html] [--attach FILE]... "
                             "[--attach-column COL | --attach-pattern PATTERN] [--attach-folder DIR] [--from ADDRESS]\n");
        return 2;
    }
    QFile body(bodyFile);
    if (!body.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(bodyFile));
        return 2;
    }
    EmailTemplate t;
    t.subject = option(args, QStringLiteral("--subject"));
    t.body = QString::fromUtf8(body.readAll());
    t.isHtml = args.contains(QStringLiteral("--html"));
    t.attachmentPaths = allOptions(args, QStringLiteral("--attach"));
    t.dynamicAttachmentFolder = option(args, QStringLiteral("--attach-folder"));
    // If both options are given the column wins, since the pattern is looked at only when no
    // column was named.
    if (const QString column = option(args, QStringLiteral("--attach-column")); !column.isEmpty()) {
        t.useDynamicAttachment = true;
        t.dynamicAttachmentMode = QStringLiteral("column");
        t.dynamicAttachmentColumn = column;
    } else if (const QString pattern = option(args, QStringLiteral("--attach-pattern")); !pattern.isEmpty()) {
        t.useDynamicAttachment = true;
        t.dynamicAttachmentMode = QStringLiteral("pattern");
        t.dynamicAttachmentPattern = pattern;
    }
    SmtpConfig config;
    config.username = option(args, QStringLiteral("--from"), QStringLiteral("sender@example.com"));

    ExcelService excel;
    // Declared outside the try block because the row lookup after it still needs the table.
    std::optional<TableData> table;
    try {
        QString sheetName = option(args, QStringLiteral("--sheet-name"));
        // Without a sheet name the whole file is read just to find the first sheet's name. That
        // sheet is then read again below with the requested header row.
        if (sheetName.isEmpty()) {
            const ParsedFileModel file = test::await(excel.readFile(sheetPath));
            if (file.sheets.isEmpty()) {
                std::fprintf(stderr, "%s has no sheet with rows\n", qPrintable(sheetPath));
                return 1;
            }
            sheetName = file.sheets.first().name;
        }
        // The option counts from 1 and the index from 0, clamped to 0 through 50. So 3 becomes 2,
        // 80 becomes 50, and 0 or text that is not a number becomes 0.
        const int headerIndex = std::clamp(option(args, QStringLiteral("--header-row"), QStringLiteral("1")).toInt() - 1, 0, 50);
        table = test::await(excel.readSpecificSheet(sheetPath, headerIndex, sheetName));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(errorText(e)));
        return 1;
    }
    // The null test has to come first, as the second half dereferences the table. Rows are counted
    // from 1 below the header, so --row 1 is rows[0].
    if (!table || rowNumber > table->rows.size()) {
        std::fprintf(stderr, "no data row %d in %s\n", rowNumber, qPrintable(sheetPath));
        return 1;
    }
    const Row& cells = table->rows[rowNumber - 1];
    EmailRowData row;
    // Columns with an empty header are left out. A row shorter than the header gets empty values
    // for the rest, so with five headers and three cells the last two names still exist in the
    // row.
    for (qsizetype h = 0; h < table->headers.size(); ++h)
        if (!table->headers[h].isEmpty())
            row.set(table->headers[h], h < cells.size() ? cells[h] : CellValue());
    // An unknown column gives a null pointer and thus an empty recipient, which is passed on to
    // the message building below.
    const CellValue* address = row.exact(emailColumn);
    const QString recipient = address ? address->toText().trimmed() : QString();

    const EmailService::RowMessage prepared = EmailService::prepareRowMessage(t, row, sheetPath);
    QStringList parts;
    // Each check that reports found() becomes "name (problem text)", and the entries are joined
    // with "; ". With none, the log line shows a single dash.
    for (const auto& check : prepared.checks)
        if (check.found())
            parts.append(check.fileName + QStringLiteral(" (") + EmailService::attachmentProblemText(check.problem)
                         + QStringLiteral(")"));
    QString line = QStringLiteral("Baris ") + QString::number(rowNumber) + QStringLiteral(" ") + recipient
        + QStringLiteral(": Lampiran: ") + (parts.isEmpty() ? QStringLiteral("-") : parts.join(QStringLiteral("; ")));
    if (!prepared.missingNote.isEmpty())
        line += QStringLiteral(". ") + prepared.missingNote;
    try {
        const MailMessage m = EmailService::_buildMessage(config, recipient, prepared.subject, prepared.body, t.isHtml,
                                                          prepared.cc, prepared.bcc, prepared.attachments);
        // The stream is set up before the log line is printed. If building the message throws, the
        // line has not gone out yet and the handler prints it along with the failure.
        mime::MessageStream stream(m, QDateTime::currentDateTime());
        std::fprintf(stderr, "%s\n", line.toUtf8().constData());
        // An empty chunk marks the end. Writing by length rather than as a C string keeps the
        // bytes exact, even if one of them is zero.
        for (QByteArray chunk = stream.nextChunk(); !chunk.isEmpty(); chunk = stream.nextChunk())
            std::fwrite(chunk.constData(), 1, size_t(chunk.size()), stdout);
        std::fflush(stdout);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\nGAGAL: %s\n", line.toUtf8().constData(),
                     EmailService::_formatMailerError(e).toUtf8().constData());
        return 1;
    }
    return 0;
}

} // namespace

// Picks the benchmark from the first argument. value(0) yields an empty string for an empty list,
// so a call without arguments ends at the usage text and returns 2.
int benchEmail(const QStringList& args)
{
    const QString what = args.value(0);
    if (what == QStringLiteral("--message"))
        return message(args.mid(1));
    // A missing or invalid count becomes 0, and every mode below treats 0 or less as a request for
    // its own default.
    const int count = option(args, QStringLiteral("--count"), QString()).toInt();
    if (what == QStringLiteral("render"))
        return render(count > 0 ? count : 100000);
    if (what == QStringLiteral("send"))
        return send(count > 0 ? count : 2000,
                    option(args, QStringLiteral("--peer"), QStringLiteral(VORDA_SOURCE_DIR "/tests/features/email/smtp_peer.py")));
    if (what == QStringLiteral("writeback"))
        return writeback(count > 0 ? count : 100000);
    std::fprintf(stderr, "usage: vorda_bench email render|send|writeback [--count N] [--peer smtp_peer.py]\n"
                         "       vorda_bench email --message --sheet FILE --row N --email-column COL ... (see --message)\n");
    return 2;
}
