// A real run from the action deck against the loopback server: start, pause,
// resume and cancel, the log's badges, the report and the status write-back.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QToolButton>

#include "email_page_support.h"
#include "features/email/widgets/delivery_log_model.h"

namespace vorda {
namespace {

// Answers the folder picker with a fixed folder.
class FolderDialogs final : public DialogBackend {
public:
    // Has to be set before the picker is used, as chooseFolder returns whatever it holds at that
    // moment.
    QString folder;
    // An empty list stands for a picker closed without choosing a file.
    QCoro::Task<QStringList> openFiles(QString, QStringList) override { co_return QStringList{}; }
    QCoro::Task<std::optional<QString>> chooseFolder(QString, std::optional<QString>) override
    {
        co_return std::optional<QString>(folder);
    }
};

// Does not check the exit code: a failed script shows up as a missing file or an empty result,
// which the callers test for. The output is trimmed so that its end can be compared without the
// newline print adds.
QString runPython(const QString& python, const QString& code)
{
    QProcess process;
    process.start(python, {QStringLiteral("-c"), code});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Reads the statuses through the list's model in the order shown, so the test sees what the log
// displays and not the notifier's own state.
QList<EmailSendStatus> badges(QListView* list)
{
    QList<EmailSendStatus> out;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        out.append(EmailSendStatus(list->model()->index(row, 0).data(DeliveryLogModel::StatusRole).toInt()));
    return out;
}

// Drives one run of four recipients through all its states, so each stage depends on the one
// before. Waits poll for a condition; fixed pauses are used where the point is that nothing more
// happens.
TEST(EmailPageSend, StartPauseResumeCancelReportAndWriteback)
{
    const QString python = test::pythonWith(QStringLiteral("openpyxl, aiosmtpd"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3-openpyxl or python3-aiosmtpd is not installed";
    // The server takes a delay of 0.2 seconds, so messages do not all go through at once.
    test::LoopbackSmtp server(0.2);
    // Port 0 means the server started but never reported its address; its error output then
    // explains why.
    ASSERT_NE(server.port, 0) << server.error.toStdString();
    test::EmailPage page(server.caFile);
    const QString source = page.data.file(QStringLiteral("kontak.xlsx"));
    runPython(python, QStringLiteral("import openpyxl\nwb=openpyxl.Workbook()\nws=wb.active\nws.title='Data'\n"
                                     "ws.append(['Nama','Email','ID'])\n"
                                     "for r in [('Ani','ani@contoh.id',1),('Budi','budi@contoh.id',2),"
                                     "('Citra','citra@contoh.id',3),('Dedi','dedi@contoh.id',4)]: ws.append(list(r))\n"
                                     "wb.save(r'%1')\n")
                      .arg(source));
    // Catches a failed script here, where the cause is still clear.
    ASSERT_TRUE(QFile::exists(source));
    test::await(workspaceFilesProvider(*page.scope).addFiles({source}));
    test::chooseInCombo(page.find<QComboBox>("emailFileCombo"), 0);
    ASSERT_TRUE(test::waitUntil([&] { return page.state().recipients.size() == 4; }));
    // Points the page at the loopback server with that server's own login. isSsl is off because
    // this server starts in plain text and upgrades with STARTTLS.
    page.notifier().updateSmtpConfig(page.state().smtpConfig.copyWith({.providerType = SmtpProviderType::custom,
                                                                       .host = QStringLiteral("127.0.0.1"),
                                                                       .port = server.port,
                                                                       .isSsl = false,
                                                                       .username = QStringLiteral("tester"),
                                                                       .password = QStringLiteral("rahasia"),
                                                                       .senderEmail = QStringLiteral("tester@contoh.id")}));
    // One second between messages leaves time to press pause before the four rows are done.
    test::chooseInCombo(page.find<QComboBox>("emailDelayCombo"), 1); // 1 s
    ASSERT_EQ(page.state().delaySeconds, 1);
    QTest::mouseClick(page.find<QPushButton>("emailLogTab"), Qt::LeftButton);
    auto* list = page.find<QListView>("emailLogList");
    auto* start = page.find<QPushButton>("emailStartButton");
    ASSERT_TRUE(start->isEnabled());

    QTest::mouseClick(start, Qt::LeftButton);
    // Pausing after the first success makes sure the run has really begun and at least one row is
    // sent.
    ASSERT_TRUE(test::waitUntil([&] { return page.state().recipients[0].status == EmailSendStatus::success; }, 15000));
    // While running: pause/cancel instead of start, the delay chooser locked,
    // the source choosers closed.
    auto* pause = page.find<QPushButton>("emailPauseButton");
    EXPECT_TRUE(pause->isVisible());
    EXPECT_FALSE(start->isVisible());
    EXPECT_FALSE(page.find<QComboBox>("emailDelayCombo")->isEnabled());
    EXPECT_FALSE(page.find<QComboBox>("emailFileCombo")->isEnabled());
    EXPECT_FALSE(page.find<QPushButton>("emailFilterPill")->isEnabled());
    QTest::mouseClick(pause, Qt::LeftButton);
    // The page redraws on its own schedule; this forces the new label before it is read.
    page.screen->refreshNow();
    // Pause and resume are one button whose text changes, so the same pointer is clicked again
    // later.
    EXPECT_EQ(pause->text(), QStringLiteral("▶  ") + stringsProvider(*page.scope).resumeButton());
    // A message already under way when pause was clicked may still be delivered. After two seconds
    // that has settled, so one or two messages are acceptable.
    QTest::qWait(2000);
    page.screen->refreshNow();
    const int sentWhilePaused = int(server.received().size());
    EXPECT_LE(sentWhilePaused, 2);
    // The count is taken again after a shorter wait; an unchanged number shows that the pause
    // holds.
    QTest::qWait(700);
    EXPECT_EQ(int(server.received().size()), sentWhilePaused);
    EXPECT_EQ(badges(list).last(), EmailSendStatus::pending);

    QTest::mouseClick(pause, Qt::LeftButton); // resume
    // One message more than during the pause proves that the run went on and was not restarted.
    ASSERT_TRUE(test::waitUntil([&] { return int(server.received().size()) > sentWhilePaused; }, 15000));
    QTest::mouseClick(page.find<QPushButton>("emailCancelButton"), Qt::LeftButton);
    // A cancelled run also counts as finished, and the start button returns.
    ASSERT_TRUE(test::waitUntil([&] { return page.state().progress.isFinished; }, 15000));
    page.screen->refreshNow();
    EXPECT_TRUE(start->isVisible());
    const QList<EmailSendStatus> shown = badges(list);
    // Each success badge must match a message the server really received, including one that
    // completed around the cancel.
    EXPECT_EQ(shown.count(EmailSendStatus::success), int(server.received().size()));
    EXPECT_EQ(shown.last(), EmailSendStatus::pending) << "the cancelled run never reached the last row";

    // The write-back box names the written workbook; openpyxl reads the statuses.
    ASSERT_TRUE(test::waitUntil([&] { return page.state().writebackResultPath.has_value(); }, 15000));
    page.screen->refreshNow();
    EXPECT_TRUE(page.find<QFrame>("emailWritebackBox")->isVisible());
    EXPECT_TRUE(page.find<QLabel>("emailWritebackText")->toolTip().contains(QStringLiteral("kontak.xlsx")));
    // Finds the status column by its title and not by position, then joins the statuses of all
    // data rows with a bar.
    const QString cells = runPython(python, QStringLiteral("import openpyxl\nws=openpyxl.load_workbook(r'%1').active\n"
                                                           "h=[c.value for c in ws[1]]\ni=h.index('Status_Kirim_Email')\n"
                                                           "print('|'.join(str(r[i].value) for r in ws.iter_rows(min_row=2)))")
                                            .arg(*page.state().writebackResultPath));
    EXPECT_TRUE(cells.startsWith(QStringLiteral("TERKIRIM|"))) << cells.toStdString();
    // A row the run never reached is marked with a dash, so the last status is "-".
    EXPECT_TRUE(cells.endsWith(QStringLiteral("|-"))) << cells.toStdString();
    page.find<QToolButton>("emailWritebackFolder")->click();
    // value(0) yields an empty string when no folder was opened, which fails the comparison
    // instead of crashing.
    EXPECT_EQ(page.desktop.shell->shownFolders.value(0), QFileInfo(source).absolutePath());

    // The report lands in the chosen folder and the notice offers its folder.
    auto folders = std::make_shared<FolderDialogs>();
    // A new, empty folder, so the single .xlsx file counted below can only be the report.
    folders->folder = page.data.file(QStringLiteral("laporan"));
    QDir().mkpath(folders->folder);
    FileDialogs::setDialogBackend(folders);
    // Entry 0 of the report menu is the Excel report.
    test::chooseInNextMenu(0, [&] { QTest::mouseClick(page.find<QToolButton>("emailReportButton"), Qt::LeftButton); });
    ASSERT_TRUE(test::waitUntil([&] { return page.screen->findChild<QLabel*>(QStringLiteral("emailActionNoticeText")); }, 10000));
    const QString notice = page.screen->findChild<QLabel*>(QStringLiteral("emailActionNoticeText"))->text();
    // Only the fixed start of the name is compared; the rest of it is left open.
    EXPECT_TRUE(notice.startsWith(QStringLiteral("Laporan Excel berhasil disimpan: Laporan_Pengiriman_Email_")));
    EXPECT_EQ(QDir(folders->folder).entryList({QStringLiteral("*.xlsx")}).size(), 1);
    page.screen->findChild<QPushButton*>(QStringLiteral("emailActionNoticeAction"))->click();
    EXPECT_EQ(page.desktop.shell->shownFolders.last(), folders->folder);
}

} // namespace
} // namespace vorda
