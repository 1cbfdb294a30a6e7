/*
 * Drives an EmailNotifier through whole mail-merge runs and checks the state, messages, waits and
 * files that result. MailMerge builds the notifier over real temporary folders, but its transport
 * and sleeper only record what they are given, so a run sends no mail and waits out no row delay.
 * A typical test writes a CSV, loads it, awaits startSend and reads state(), sent and sleeps; the
 * onSend, onSleep and failFor hooks let it act, or fail a message, in the middle of a run. History
 * and settings may reach the disk after the call that caused them has returned, so tests poll for
 * them with waitUntil. The status write-back and the draft store are also tested directly, without
 * a notifier.
 */
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <QCoroTimer>

#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/utils/vorda_error.h"
#include "features/email/providers/email_provider.h"
#include "features/email/services/credential_store.h"
#include "features/email/services/email_service.h"
#include "features/email/services/status_writeback.h"
#include "features/history/services/history_service.h"
#include "support/await.h"
#include "support/fake_dialogs.h"
#include "support/temp_dir.h"
#include "support/wait_until.h"

namespace vorda {
namespace {

using test::await;
using test::waitUntil;

// A notifier over a temporary data folder, a recording transport, an
// in-memory credential store and a sleeper that counts instead of waiting.
class MailMerge {
public:
    // One call of transport(), kept whether or not the message was then made to fail.
    struct Sent {
        SmtpServerSettings server;
        MailMessage message;
    };

    // With startNow false the notifier is not built yet, so a test can first put settings files
    // into dataDir and then call start() to have them restored. The service's lambda captures
    // this, which is fine because it runs only when a message is sent, long after construction.
    explicit MailMerge(std::optional<QString> storedPassword = std::nullopt, bool failStoreWrites = false,
                       bool startNow = true)
        : scope(ScopeOptions{dataDir.path()})
        , store(std::move(storedPassword), failStoreWrites)
        , service([this](SmtpServerSettings server, MailMessage message) { return transport(std::move(server), std::move(message)); })
    {
        // Called from the body, not the initialiser list, because start() needs every member,
        // including those declared after notifier, to exist.
        if (startNow)
            start();
    }

    // A send run adds its history entry without waiting; it takes its turn in
    // the history queue before the data folder and the event loop go away.
    ~MailMerge()
    {
        // The notifier goes first, while the hooks and the sent and sleeps lists it can reach
        // through the lambdas still exist; plain member destruction would take those away before
        // it.
        notifier.reset();
        (void)await(HistoryService(dataDir.path()).deleteHistoryItem(QStringLiteral("-")));
    }

    // Builds the notifier and returns once its restore from dataDir has ended, so a test begins
    // with settled state. The sleeper is replaced before a run can start, otherwise the row delays
    // would be waited out for real.
    void start()
    {
        notifier = std::make_unique<EmailNotifier>(scope, service, ExcelService(), workspaceFilesProvider(scope), store);
        notifier->setSleeperForTesting([this](int ms) { return sleep(ms); });
        EXPECT_TRUE(waitUntil([this] { return !notifier->isRestoring(); }, 10000));
    }

    // Stands in for the SMTP call. The order is fixed: record, then onSend, then failFor. A hook
    // therefore already sees its own message in sent, and a failed message counts in sent.size()
    // too.
    QCoro::Task<void> transport(SmtpServerSettings server, MailMessage message)
    {
        // Copies are stored, since message is still needed by both hooks below.
        sent.append({server, message});
        if (onSend)
            onSend(message);
        // An exception thrown in a coroutine is kept in its task and rethrown to whoever awaits
        // it, so the notifier meets it like a real refusal by the server. Tests expect this 535
        // text to come out as the Indonesian hint about App Passwords.
        if (failFor && failFor(message))
            throw VordaError(QStringLiteral("535 5.7.8 Authentication credentials invalid"));
        // Makes the function a coroutine; without it the body would be a plain function that
        // returns no task.
        co_return;
    }

    // Notes the requested milliseconds and finishes at once. onSleep runs while the send run is
    // between two steps, which is where tests resume or stop it.
    QCoro::Task<void> sleep(int ms)
    {
        sleeps.append(ms);
        if (onSleep)
            onSleep(ms);
        co_return;
    }

    // Writes into files, apart from the notifier's own data folder, and returns the full path to
    // load.
    QString writeFile(const QString& name, const QByteArray& bytes) { return files.write(name, bytes); }

    // Loads a CSV source and valid SMTP settings.
    void load(const QString& path, int headerRow = 1)
    {
        // The sheet name is the file name without its last suffix, so "kontak.csv" gives "kontak".
        SheetSourceConfig source;
        source.filePath = path;
        source.fileName = QFileInfo(path).fileName();
        source.sheetName = QFileInfo(path).completeBaseName();
        source.headerRow = headerRow;
        // Awaited, so columns and recipients are in place when load() returns.
        await(notifier->selectSource(source));
        // Only the account is filled in; host and port stay at SmtpConfig's defaults.
        SmtpConfig smtp;
        smtp.username = QStringLiteral("me@example.com");
        smtp.password = QStringLiteral("app password");
        notifier->updateSmtpConfig(smtp);
    }

    const EmailState& state() const { return notifier->state(); }

    // Reads the entries from disk through a fresh service on each call, so it can be polled until
    // a run's entry turns up.
    QList<HistoryItem> history() { return await(HistoryService(dataDir.path()).loadHistory()); }

    // Raw bytes as they are on disk, for checks on what was or was not written.
    QByteArray dataFile(const QString& name) const { return test::readAll(dataDir.file(name)); }

    // Declared before scope, which takes its path during construction; members are built in
    // declaration order, so moving it down would hand over the path of an unbuilt folder.
    test::TempDir dataDir;
    test::TempDir files;
    ProviderScope scope;
    MemoryCredentialStore store;
    EmailService service;
    // Held by pointer so that start() can build it late and the destructor can drop it early.
    std::unique_ptr<EmailNotifier> notifier;
    // Messages in sending order, failed ones included.
    QList<Sent> sent;
    // Requested waits in milliseconds: row delays and the polls of a paused run share this list.
    QList<int> sleeps;
    // Runs inside the send, before its outcome is decided.
    std::function<void(const MailMessage&)> onSend;
    // Returns true for a message that must fail; while it is empty, each message succeeds.
    std::function<bool(const MailMessage&)> failFor;
    std::function<void(int)> onSleep;
};

// One row per outcome: a valid address, an empty one, a list of three with one bad entry, and text
// that is no address. Lines end in a bare LF, which the write-back test relies on.
const QByteArray kContacts = "Nama,Email,Kota\n"
                             "Ani,ani@example.com,Bandung\n"
                             "Budi,,Jakarta\n"
                             "Citra,citra@example.com;salah;c2@example.com,Bandung\n"
                             "Dedi,bukan-email,Bogor\n";

// A header line and the column that should be chosen from it.
struct ColumnCase {
    const char* name;
    const char* header;
    const char* expected;
};

// Rows print by name (their padding bytes are no value).
void PrintTo(const ColumnCase& c, std::ostream* os)
{
    *os << c.name;
}

// Empty on purpose: it only gives TEST_P its parameter type.
class EmailColumnChoice : public testing::TestWithParam<ColumnCase> {};

TEST_P(EmailColumnChoice, PicksTheMailColumn)
{
    MailMerge m;
    // The same data row of three fields goes under each header, so in the two-column case it is
    // one field longer than the table.
    m.load(m.writeFile(QStringLiteral("k.csv"), QByteArray(GetParam().header) + "\nx,y,z\n"));
    EXPECT_EQ(m.state().selectedEmailColumn, QString::fromUtf8(GetParam().expected));
}

// In the first three cases the expected column stands second, so falling back to the first column
// would give "Nama" and fail. "SUREL" shows that the match ignores case. "Nama,Telepon" has no
// match and takes the first column.
INSTANTIATE_TEST_SUITE_P(Cases, EmailColumnChoice,
                         testing::Values(ColumnCase{"ContainsMail", "Nama,Email Kantor,Alamat", "Email Kantor"},
                                         ColumnCase{"Hyphenated", "Nama,E-Mail,Alamat", "E-Mail"},
                                         ColumnCase{"Surel", "Nama,SUREL,Alamat", "SUREL"},
                                         ColumnCase{"FirstColumnOtherwise", "Nama,Telepon", "Nama"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EmailNotifierSource, RecipientsSkipReasonsAndAutomaticTemplate)
{
    MailMerge m;
    // Only the named field changes. The subject is still the default, so the load below may
    // replace the whole template, this attachment included.
    m.notifier->updateTemplate({.attachmentPaths = QStringList{QStringLiteral("/x.pdf")}});
    m.load(m.writeFile(QStringLiteral("kontak.csv"), kContacts));
    const EmailState& s = m.state();
    // Rows without a usable address stay in the list, as skipped ones, instead of being dropped.
    ASSERT_EQ(s.recipients.size(), 4);
    EXPECT_EQ(s.availableColumns, (QStringList{QStringLiteral("Nama"), QStringLiteral("Email"), QStringLiteral("Kota")}));
    EXPECT_EQ(s.recipients[0].status, EmailSendStatus::pending);
    EXPECT_FALSE(s.recipients[0].errorMessage);
    EXPECT_EQ(s.recipients[1].errorMessage, QStringLiteral("Alamat email kosong"));
    EXPECT_EQ(s.recipients[2].status, EmailSendStatus::pending);
    EXPECT_EQ(s.recipients[2].errorMessage, QStringLiteral("2 dari 3 email valid"));
    EXPECT_EQ(s.recipients[3].errorMessage, QStringLiteral("Format email tidak valid"));
    // Counted from 1 over the data rows, header not included: Dedi is the fourth contact.
    EXPECT_EQ(s.recipients[3].rowIndex, 4);
    // The default subject gave way to the automatic template, attachments included.
    EXPECT_EQ(s.template_.subject, QStringLiteral("Halo {Nama}, Informasi dari Kami"));
    EXPECT_EQ(s.template_.body, QStringLiteral("Halo {Nama},\n\nBerikut adalah informasi data Anda:\nNama: {Nama}\n"
                                               "Email: {Email}\nKota: {Kota}\n\nTerima kasih."));
    EXPECT_TRUE(s.template_.attachmentPaths.isEmpty());
    // With no filter set up yet, its column is the first header.
    EXPECT_EQ(s.rowFilter.column, QStringLiteral("Nama"));
    EXPECT_EQ(s.progress.total, 4);

    // Ani's city is "Bandung" and the filter value "bandung": the comparison ignores case, so "not
    // equal" is false for her and the row is skipped.
    m.notifier->setRowFilter(RowFilterConfig{true, QStringLiteral("Kota"), RowFilterOperator::notEquals, QStringLiteral("bandung")});
    EXPECT_EQ(m.state().recipients[0].errorMessage,
              QStringLiteral("Dilewati oleh filter (Kota Tidak sama dengan (!=) \"bandung\")"));
    EXPECT_EQ(m.state().recipients[1].errorMessage, QStringLiteral("Alamat email kosong")); // wins over the filter
    // The operator needs no value, so the "x" given here does not show up in the reason.
    m.notifier->setRowFilter(RowFilterConfig{true, QStringLiteral("Kota"), RowFilterOperator::isEmpty, QStringLiteral("x")});
    EXPECT_EQ(m.state().recipients[0].errorMessage, QStringLiteral("Dilewati oleh filter (Kota Kosong / Blank)"));

    // Once the subject is not the default, a new source keeps the template.
    m.notifier->updateTemplate({.subject = QStringLiteral("Tagihan {Nama}")});
    // This table has no Nama column at all, yet the template that mentions {Nama} stays.
    m.load(m.writeFile(QStringLiteral("lain.csv"), "Email\na@example.com\n"));
    EXPECT_EQ(m.state().template_.subject, QStringLiteral("Tagihan {Nama}"));
}

TEST(EmailNotifierSource, HeaderRowClampAndFailures)
{
    MailMerge m;
    QByteArray many;
    for (int i = 1; i <= 60; ++i)
        many += "H" + QByteArray::number(i) + ",e" + QByteArray::number(i) + "@example.com\n";
    const QString path = m.writeFile(QStringLiteral("rows.csv"), many);
    // Header row 0 is raised to 1, the first line.
    m.load(path, 0);
    EXPECT_EQ(m.state().availableColumns.first(), QStringLiteral("H1"));
    m.load(path, 60);
    EXPECT_EQ(m.state().availableColumns.first(), QStringLiteral("H51"));

    // A failed read must leave the screen usable: it sets a message, clears the loading flag and
    // does not touch the table loaded before.
    SheetSourceConfig missing;
    missing.filePath = m.files.file(QStringLiteral("gone.csv"));
    await(m.notifier->selectSource(missing));
    EXPECT_EQ(m.state().statusMessage, QStringLiteral("Gagal membaca sheet atau data kosong."));
    EXPECT_FALSE(m.state().isLoadingSource);
    EXPECT_EQ(m.state().availableColumns.first(), QStringLiteral("H51")); // the old table stays
}

TEST(EmailNotifierSource, OnlyTheNewestChoiceApplies)
{
    MailMerge m;
    const QString a = m.writeFile(QStringLiteral("a.csv"), "Email\na@example.com\n");
    const QString b = m.writeFile(QStringLiteral("b.csv"), "Email\nb1@example.com\nb2@example.com\n");
    SheetSourceConfig sa{a, QStringLiteral("a.csv"), QStringLiteral("a"), 1};
    SheetSourceConfig sb{b, QStringLiteral("b.csv"), QStringLiteral("b"), 1};
    // A QCoro task starts running when it is called, so the second choice is made while the first
    // load may still be under way.
    QCoro::Task<void> first = m.notifier->selectSource(sa);
    QCoro::Task<void> second = m.notifier->selectSource(sb);
    // Both are awaited, so a late end of the first load would still be caught by the checks. The
    // tables differ in size, one row against two, which shows whose recipients were kept.
    await(std::move(first));
    await(std::move(second));
    EXPECT_EQ(m.state().selectedSource->filePath, b);
    EXPECT_EQ(m.state().recipients.size(), 2);
}

TEST(EmailNotifierSmtp, ConnectionTestResults)
{
    MailMerge m;
    // No account has been entered, so the test ends before the transport is reached.
    await(m.notifier->testSmtpConnection());
    EXPECT_EQ(m.state().testConnectionResult, QStringLiteral("Konfigurasi SMTP belum lengkap. Mohon isi semua bidang."));
    EXPECT_EQ(m.state().testConnectionSuccess, false);
    EXPECT_TRUE(m.sent.isEmpty());

    SmtpConfig c;
    c.username = QStringLiteral("me@example.com");
    c.password = QStringLiteral("pw");
    m.notifier->updateSmtpConfig(c);
    EXPECT_FALSE(m.state().testConnectionResult); // an edit clears the old result
    // Fails each message, so the test mail is refused as a wrong login would be.
    m.failFor = [](const MailMessage&) { return true; };
    await(m.notifier->testSmtpConnection());
    // Here the text carries an "Exception: " prefix; the same failure in a send run is stored on
    // the recipient without it.
    EXPECT_EQ(m.state().testConnectionResult,
              QStringLiteral("Koneksi Gagal: Exception: Autentikasi gagal (Username/Password salah). Untuk Gmail gunakan "
                             "App Password 16 karakter."));
    EXPECT_FALSE(m.state().isTestingConnection);
    // An empty function again, so transport() skips the check and the next attempt succeeds.
    m.failFor = nullptr;
    await(m.notifier->testSmtpConnection());
    EXPECT_EQ(m.state().testConnectionSuccess, true);
    EXPECT_EQ(m.state().testConnectionResult, QStringLiteral("Koneksi Berhasil! Server SMTP terhubung dan email test terkirim."));
    // The refused attempt and the successful one; the attempt with the incomplete settings never
    // reached the transport.
    ASSERT_EQ(m.sent.size(), 2);
    // The test mail goes to the account's own address.
    EXPECT_EQ(m.sent.last().message.to, QStringList{QStringLiteral("me@example.com")});
    EXPECT_EQ(m.sent.last().server.host, EmailService::gmailHost);
}

// The delay is in seconds, as the user sets it, while the expected sleeps are in milliseconds.
struct TimingCase {
    const char* name;
    QByteArray csv;
    int delay;
    QList<int> sleeps;
    int messages;
};

// Rows print by name (their padding bytes are no value).
void PrintTo(const TimingCase& c, std::ostream* os)
{
    *os << c.name;
}

// Carries the parameter type only; each case builds its own MailMerge.
class SendRunTiming : public testing::TestWithParam<TimingCase> {};

// The notifier asks the sleeper for a wait after a row that was sent, unless that row is the last
// in the list. Skipped rows never cause one.
TEST_P(SendRunTiming, WaitsOnlyAfterSentRowsBeforeTheLastPosition)
{
    MailMerge m;
    m.load(m.writeFile(QStringLiteral("t.csv"), GetParam().csv));
    m.notifier->setDelaySeconds(GetParam().delay);
    await(m.notifier->startSend());
    EXPECT_EQ(m.sleeps, GetParam().sleeps);
    EXPECT_EQ(m.sent.size(), GetParam().messages);
}

// Three pending rows with a delay of 2 wait after a and b but not after c: {2000, 2000}. In "a,
// bad, c" only a waits. In "a, bad, worse" a still waits 5000 although nothing follows to send,
// because the rule looks at the position in the list, not at what is left. A delay of 0 does not
// call the sleeper at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, SendRunTiming,
    testing::Values(TimingCase{"ThreePending", "Email\na@example.com\nb@example.com\nc@example.com\n", 2, {2000, 2000}, 3},
                    TimingCase{"SkippedRowCostsNothing", "Email\na@example.com\nbad\nc@example.com\n", 5, {5000}, 2},
                    TimingCase{"PendingThenOnlySkipped", "Email\na@example.com\nbad\nworse\n", 5, {5000}, 1},
                    TimingCase{"NoDelay", "Email\na@example.com\nb@example.com\n", 0, {}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SendRun, StatusesCountersMessagesAndHistory)
{
    MailMerge m;
    m.load(m.writeFile(QStringLiteral("kontak.csv"), kContacts));
    // The cc is a template as well: {Kota} becomes "Bandung" for Ani.
    m.notifier->updateTemplate({.subject = QStringLiteral("Halo {Nama}"), .cc = QStringLiteral("{Kota}@example.com")});
    QList<QString> progressMessages;
    // Ends the connection when it is destroyed. Being declared after progressMessages and m, it
    // goes first, so a late signal cannot reach a list that is already gone.
    QObject context;
    // stateChanged also fires for changes that leave the message as it was, so a text equal to the
    // last one is not added again.
    QObject::connect(m.notifier.get(), &NotifierBase::stateChanged, &context, [&] {
        if (m.state().progress.currentStatusMessage
            && (progressMessages.isEmpty() || progressMessages.last() != *m.state().progress.currentStatusMessage))
            progressMessages.append(*m.state().progress.currentStatusMessage);
    });
    // Citra's row is the second to be sent, so one success and one failure meet in the same run.
    m.failFor = [](const MailMessage& msg) { return msg.to.contains(QStringLiteral("citra@example.com")); };
    await(m.notifier->startSend());

    const EmailState& s = m.state();
    ASSERT_EQ(m.sent.size(), 2);
    EXPECT_EQ(m.sent[0].message.subject, QStringLiteral("Halo Ani"));
    EXPECT_EQ(m.sent[0].message.cc, QStringList{QStringLiteral("Bandung@example.com")});
    // Only the two valid addresses of the list are used; "salah" is left out.
    EXPECT_EQ(m.sent[1].message.to, (QStringList{QStringLiteral("citra@example.com"), QStringLiteral("c2@example.com")}));
    EXPECT_EQ(s.recipients[0].status, EmailSendStatus::success);
    EXPECT_TRUE(s.recipients[0].sentAt);
    // The recipient keeps the filled-in cc, not the template text.
    EXPECT_EQ(s.recipients[0].cc, QStringLiteral("Bandung@example.com"));
    EXPECT_EQ(s.recipients[2].status, EmailSendStatus::failed);
    EXPECT_EQ(s.recipients[2].errorMessage,
              QStringLiteral("Autentikasi gagal (Username/Password salah). Untuk Gmail gunakan App Password 16 karakter."));
    // The three counters add up to the total: 1 sent, 1 failed and 2 skipped for 4 recipients.
    EXPECT_EQ(s.progress.successCount, 1);
    EXPECT_EQ(s.progress.failedCount, 1);
    EXPECT_EQ(s.progress.skippedCount, 2);
    EXPECT_TRUE(s.progress.isFinished);
    EXPECT_FALSE(s.progress.isRunning);
    EXPECT_EQ(s.progress.currentStatusMessage, QStringLiteral("Selesai: 1 Berhasil, 1 Gagal, 2 Dilewati."));
    EXPECT_EQ(progressMessages.first(), QStringLiteral("Memulai pengiriman..."));
    EXPECT_TRUE(progressMessages.contains(QStringLiteral("Mengirim email ke ani@example.com (Baris 1)...")));
    EXPECT_TRUE(s.canStartSend());

    // The run does not wait for its history entry. ASSERT is needed because first() on an empty
    // list is invalid.
    ASSERT_TRUE(waitUntil([&] { return !m.history().isEmpty(); }));
    const HistoryItem h = m.history().first();
    EXPECT_EQ(h.activityType, ActivityType::sendEmail);
    // The title holds the subject template with {Nama} unfilled, as the entry stands for the whole
    // run.
    EXPECT_EQ(h.title, QStringLiteral("Send Email: Halo {Nama}"));
    EXPECT_EQ(h.description, QStringLiteral("Selesai: 1 Berhasil, 1 Gagal, 2 Dilewati. (Total: 4 penerima)"));
    // One failed message makes the entry unsuccessful; skipped rows alone do not, as the stop test
    // below shows.
    EXPECT_FALSE(h.isSuccess);
    EXPECT_EQ(h.metadata["total"], 4);
    EXPECT_EQ(h.metadata["skipped"], 2);

    // A second run has nothing pending: no message, same counts, one more entry.
    await(m.notifier->startSend());
    // Citra's failed row does not become pending again, so a new run does not retry it.
    EXPECT_EQ(m.sent.size(), 2);
    EXPECT_EQ(m.state().progress.currentStatusMessage, QStringLiteral("Selesai: 1 Berhasil, 1 Gagal, 2 Dilewati."));
    EXPECT_TRUE(waitUntil([&] { return m.history().size() == 2; }));
}

TEST(SendRun, PauseWaitsForTheSendAndItsDelayThenResumes)
{
    MailMerge m;
    m.load(m.writeFile(QStringLiteral("t.csv"), "Email\na@example.com\nb@example.com\n"));
    m.notifier->setDelaySeconds(1);
    // Pauses while the first message is being sent. That message is still finished, and its row
    // delay is still asked for before the run begins to poll.
    m.onSend = [&](const MailMessage&) {
        if (m.sent.size() == 1)
            m.notifier->pauseSend();
    };
    int polls = 0;
    m.onSleep = [&](int ms) {
        // 300 ms is the poll of a paused run; the 1000 ms call is the ordinary row delay and must
        // not count.
        if (ms != 300)
            return;
        EXPECT_EQ(m.state().progress.currentStatusMessage, QStringLiteral("Pengiriman dijeda."));
        EXPECT_TRUE(m.state().progress.isPaused);
        // Resuming at the second poll proves that the run stays paused for more than one round.
        if (++polls == 2) {
            m.notifier->resumeSend();
            EXPECT_EQ(m.state().progress.currentStatusMessage, QStringLiteral("Melanjutkan pengiriman..."));
        }
    };
    await(m.notifier->startSend());
    // In order: the delay after the first row, then two polls. The second message is the last row,
    // so no delay follows it.
    EXPECT_EQ(m.sleeps, (QList<int>{1000, 300, 300}));
    EXPECT_EQ(m.sent.size(), 2);
    EXPECT_FALSE(m.state().progress.isPaused);
}

TEST(SendRun, StopWhilePausedSendsNothingMore)
{
    MailMerge m;
    m.load(m.writeFile(QStringLiteral("t.csv"), "Email\na@example.com\nb@example.com\nbad\n"));
    // With no row delay, the only sleeps are pause polls, so onSleep needs no check on the
    // milliseconds.
    m.notifier->setDelaySeconds(0);
    m.onSend = [&](const MailMessage&) { m.notifier->pauseSend(); };
    m.onSleep = [&](int) { m.notifier->stopSend(); };
    await(m.notifier->startSend());
    EXPECT_EQ(m.sent.size(), 1);
    // Never tried, so it keeps its status and is in none of the counters.
    EXPECT_EQ(m.state().recipients[1].status, EmailSendStatus::pending);
    // One sent and one skipped ("bad"); the counts add up to 2 of the 3 rows because b was left
    // pending.
    EXPECT_EQ(m.state().progress.currentStatusMessage, QStringLiteral("Selesai: 1 Berhasil, 0 Gagal, 1 Dilewati."));
    EXPECT_TRUE(m.state().progress.isFinished);
    ASSERT_TRUE(waitUntil([&] { return !m.history().isEmpty(); }));
    EXPECT_TRUE(m.history().first().isSuccess);
}

TEST(SendRun, OnlyOneRunAndItsSourceStayWhileItGoesOn)
{
    MailMerge m;
    const QString path = m.writeFile(QStringLiteral("t.csv"), "Email,Kota\na@example.com,X\nb@example.com,Y\n");
    m.load(path);
    // Write-back is on unless switched off. Here it is off, so the end of the run adds no status
    // columns to the source.
    m.notifier->setWritebackConfig(ExcelStatusWritebackConfig().copyWith({.isEnabled = false}));
    const QString other = m.writeFile(QStringLiteral("o.csv"), "Email\nz@example.com\n");
    // onSend runs for both messages, but the attempts below are made only during the first.
    bool checked = false;
    m.onSend = [&](const MailMessage&) {
        if (checked)
            return;
        checked = true;
        // If it were accepted, this filter would skip the row of city X and keep only the second.
        m.notifier->setRowFilter(RowFilterConfig{true, QStringLiteral("Kota"), RowFilterOperator::equals, QStringLiteral("Y")});
        m.notifier->setEmailColumn(QStringLiteral("Kota"));
        m.notifier->resetFormToBlank();
        m.notifier->selectSource(SheetSourceConfig{other, QStringLiteral("o.csv"), QStringLiteral("o"), 1});
        EXPECT_FALSE(m.state().canStartSend());
        m.notifier->startSend(); // inert
        EXPECT_EQ(m.state().selectedSource->filePath, path);
        EXPECT_FALSE(m.state().rowFilter.isEnabled);
    };
    await(m.notifier->startSend());
    // Exactly the two rows of the loaded file: the nested startSend added no message and the other
    // source was not used.
    EXPECT_EQ(m.sent.size(), 2);
    EXPECT_TRUE(m.state().canStartSend());
}

// Decodes as UTF-8 and leaves the line ends alone, so callers can check whether a file uses LF or
// CRLF.
QString readText(const QString& path)
{
    return QString::fromUtf8(test::readAll(path));
}

TEST(Writeback, CopyOfACsvSourceJoinsTheWorkspace)
{
    MailMerge m;
    const QString path = m.writeFile(QStringLiteral("kontak.csv"), kContacts);
    m.load(path);
    // Only this setting differs from the defaults: the result goes into a new file instead of over
    // the source.
    m.notifier->setWritebackConfig(ExcelStatusWritebackConfig().copyWith({.overwriteOriginalFile = false}));
    m.failFor = [](const MailMessage& msg) { return msg.to.contains(QStringLiteral("citra@example.com")); };
    await(m.notifier->startSend());
    // The copy lies beside the source, with "_StatusUpdated" put before the suffix.
    const QString copy = m.files.file(QStringLiteral("kontak_StatusUpdated.csv"));
    EXPECT_EQ(m.state().writebackResultPath, copy);
    // The copy is the source patched as in place: its own line ends, no field added where nothing is written.
    const QStringList lines = readText(copy).split(QStringLiteral("\n"));
    // Guards the indexing below: a header and four rows are expected.
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], QStringLiteral("Nama,Email,Kota,Status_Kirim_Email,Waktu_Kirim_Email"));
    // The time depends on the clock, so only the "20" that begins its year is checked.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Ani,ani@example.com,Bandung,TERKIRIM,20"))) << lines[1].toStdString();
    // A skipped row has no sending time, so this line ends after four fields although the header
    // has five.
    EXPECT_EQ(lines[2], QStringLiteral("Budi,,Jakarta,DILEWATI: Alamat email kosong"));
    EXPECT_TRUE(lines[3].contains(QStringLiteral("GAGAL: Autentikasi gagal")));
    EXPECT_EQ(lines[4], QStringLiteral("Dedi,bukan-email,Bogor,DILEWATI: Format email tidak valid"));
    EXPECT_EQ(readText(path).toUtf8(), kContacts); // the source is untouched
    EXPECT_TRUE(waitUntil([&] {
        for (const auto& f : workspaceFilesProvider(m.scope).state().files)
            if (f.filePath == copy)
                return true;
        return false;
    }));
    // The loaded table gained the two new columns: 3 + 2.
    EXPECT_EQ(m.state().availableColumns.size(), 5);
}

TEST(Writeback, ColumnRulesAndTexts)
{
    // The second row is one cell short on purpose: the write-back must fill a status cell that
    // does not exist yet.
    TableData t(QStringLiteral("s"), {QStringLiteral("Nama"), QStringLiteral("Status")},
                {Row{CellValue::text(QStringLiteral("a")), CellValue::text(QStringLiteral("lama"))},
                 Row{CellValue::text(QStringLiteral("b"))},
                 Row{CellValue::text(QStringLiteral("c")), CellValue::text(QStringLiteral("x"))}});
    // The first item keeps its default status, pending; the second is failed without any error
    // text.
    QList<EmailRecipientItem> r(3);
    for (int i = 0; i < 3; ++i)
        r[i].rowIndex = i + 1;
    r[1].status = EmailSendStatus::failed;
    r[2].status = EmailSendStatus::success;
    // The 500 ms are there to show that the written time is cut to whole seconds.
    r[2].sentAt = QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9, 500));
    ExcelStatusWritebackConfig c;
    c.isNewColumn = false;
    c.existingColumnName = QStringLiteral("Status");
    // Blank texts count as not set and give way to the defaults, here "TERKIRIM" and "GAGAL:".
    c.successText = QStringLiteral("  ");
    c.failedPrefix = QStringLiteral(" ");
    StatusWriteback w = buildStatusWriteback(t, r, c);
    // The existing "Status" column is reused, so only the time column is added.
    EXPECT_EQ(w.table.headers, (QStringList{QStringLiteral("Nama"), QStringLiteral("Status"), QStringLiteral("Waktu_Kirim_Email")}));
    EXPECT_EQ(w.table.rows[0][1].toText(), QStringLiteral("lama")); // pending keeps its earlier text
    // With no error text on the item, the word "Error" takes its place after the default prefix.
    EXPECT_EQ(w.table.rows[1][1].toText(), QStringLiteral("GAGAL: Error"));
    EXPECT_EQ(w.table.rows[2][1].toText(), QStringLiteral("TERKIRIM"));
    EXPECT_EQ(w.table.rows[2][2].toText(), QStringLiteral("2026-03-05 14:07:09"));

    // The chosen column does not exist, so a new one with the default name is added, even though
    // the table already has a header of that name.
    c.existingColumnName = QStringLiteral("Tidak Ada");
    t.headers.append(QStringLiteral("Status_Kirim_Email"));
    w = buildStatusWriteback(t, r, c);
    EXPECT_EQ(w.table.headers.count(QStringLiteral("Status_Kirim_Email")), 2); // appended again
    // In a new column a pending row gets "-", since there is no earlier text to keep. statusColumn
    // points at the added column, which a search by name could miss because the name occurs twice.
    EXPECT_EQ(w.table.rows[0][w.statusColumn].toText(), QStringLiteral("-"));
}

TEST(DeliveryReport, HeadersNameAndRows)
{
    MailMerge m;
    test::FakeDialogs dialogs;
    m.load(m.writeFile(QStringLiteral("kontak.csv"), kContacts));
    await(m.notifier->startSend());
    // A single answer is queued, so the second export at the end finds none and counts as
    // cancelled.
    dialogs.dialogs().folderAnswers.push_back(m.files.path());
    const std::optional<QString> path = await(m.notifier->exportDeliveryReport(false));
    ASSERT_TRUE(path);
    EXPECT_TRUE(QFileInfo(*path).fileName().startsWith(QStringLiteral("Laporan_Pengiriman_Email_")));
    EXPECT_TRUE(path->endsWith(QStringLiteral(".csv")));
    // The report uses CRLF, unlike the write-back copy, which keeps the line ends of its source.
    const QStringList lines = readText(*path).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines[0], QStringLiteral("No,Baris Excel,Email Penerima,CC,BCC,Subjek,Status Pengiriman,Waktu Eksekusi,"
                                       "Lampiran Terkirim,Pesan Error / Keterangan"));
    // The subject holds a comma and is therefore quoted. The first two fields are the running
    // number and the data row.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("1,1,ani@example.com,-,-,\"Halo Ani, Informasi dari Kami\",Berhasil,20")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(",-,Terkirim Berhasil")));
    // A missing address stays an empty field, while a missing cc, bcc, time or attachment shows as
    // "-". The subject is filled in even for a row that was not sent.
    EXPECT_EQ(lines[2], QStringLiteral("2,2,,-,-,\"Halo Budi, Informasi dari Kami\",Dilewati,-,-,Alamat email kosong"));
    // Cancelled folder choice: nothing.
    EXPECT_FALSE(await(m.notifier->exportDeliveryReport(true)));
}

TEST(EmailSettings, PasswordNeverInTheFileAndMovedOnStart)
{
    {
        MailMerge m;
        SmtpConfig c;
        c.username = QStringLiteral("me@example.com");
        c.password = QStringLiteral("rahasia-sekali");
        m.notifier->updateSmtpConfig(c);
        ASSERT_TRUE(waitUntil([&] { return m.store.stored() == QStringLiteral("rahasia-sekali"); }));
        // Waits for the file to have content; without that, the check for the missing password
        // would pass on a file not written yet.
        ASSERT_TRUE(waitUntil([&] { return !m.dataFile(EmailNotifier::smtpSettingsFile).isEmpty(); }));
        EXPECT_FALSE(m.dataFile(EmailNotifier::smtpSettingsFile).contains("rahasia"));
    }
    // The same start with a store that accepts the password and with one that refuses it.
    for (const bool storeWorks : {true, false}) {
        // Built without starting, so that the settings file below is there before the restore
        // reads it.
        MailMerge m(std::nullopt, !storeWorks, false);
        test::TempDir unused;
        QFile f(m.dataDir.file(EmailNotifier::smtpSettingsFile));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"providerType":"custom","host":"mail.lan","port":25,"username":"u","password":"lama-di-file"})");
        // Closing flushes the bytes to disk; the notifier reads the file in start().
        f.close();
        m.start();
        // The password reaches the state in both cases, wherever it ends up stored.
        EXPECT_EQ(m.state().smtpConfig.password, QStringLiteral("lama-di-file"));
        EXPECT_EQ(m.state().smtpConfig.host, QStringLiteral("mail.lan"));
        if (storeWorks) {
            // No polling is needed: start() returns only after restoring has ended, and the move
            // is part of it.
            EXPECT_EQ(m.store.stored(), QStringLiteral("lama-di-file"));
            EXPECT_FALSE(m.dataFile(EmailNotifier::smtpSettingsFile).contains("lama-di-file"));
        } else {
            // Nowhere else holds it yet: the file keeps it.
            EXPECT_TRUE(m.dataFile(EmailNotifier::smtpSettingsFile).contains("lama-di-file"));
        }
    }
}

// A store whose read waits until released, like a keyring's unlock prompt.
class SlowStore final : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> readPassword() override
    {
        // Each short sleep gives control back to the event loop, so the test can go on while the
        // read is still open.
        while (!released)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return QStringLiteral("tersimpan");
    }
    QCoro::Task<bool> writePassword(QString password) override
    {
        // Records at once, without waiting for released, so a write made too early is seen.
        writes.append(password);
        co_return true;
    }
    bool released = false;
    QStringList writes;
};

TEST(EmailSettings, NothingIsWrittenBeforeTheRestoreReadIt)
{
    // MailMerge does not fit here, because its start() waits for the restore that this test has to
    // hold open.
    test::TempDir data;
    ProviderScope scope(ScopeOptions{data.path()});
    QFile smtp(data.file(EmailNotifier::smtpSettingsFile));
    ASSERT_TRUE(smtp.open(QIODevice::WriteOnly));
    smtp.write(R"({"username":"u@example.com"})");
    smtp.close();
    QFile state(data.file(EmailNotifier::emailStateFile));
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write(R"({"template":{"subject":"Disimpan","body":"Isi"},"delaySeconds":45})");
    state.close();
    // Taken before the notifier exists, to compare byte for byte later.
    const QByteArray storedState = test::readAll(data.file(EmailNotifier::emailStateFile));

    SlowStore store;
    EmailService service;
    EmailNotifier notifier(scope, service, ExcelService(), workspaceFilesProvider(scope), store);
    // Lets the restore get under way before the early edits arrive.
    QCoreApplication::processEvents();
    notifier.updateTemplate({.subject = QStringLiteral("diketik terlalu awal")});
    notifier.updateSmtpConfig(SmtpConfig());
    // Gives a write that should not happen several chances to show itself.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(store.writes.isEmpty());
    EXPECT_EQ(test::readAll(data.file(EmailNotifier::emailStateFile)), storedState);
    store.released = true;
    ASSERT_TRUE(waitUntil([&] { return !notifier.isRestoring(); }, 10000));
    // The stored values win over what was typed while the restore was still running.
    EXPECT_EQ(notifier.state().template_.subject, QStringLiteral("Disimpan"));
    EXPECT_EQ(notifier.state().smtpConfig.password, QStringLiteral("tersimpan"));
    EXPECT_EQ(notifier.state().delaySeconds, 45); // a stored delay is used unclamped
    // A password that came from the store is not written back to it.
    EXPECT_TRUE(store.writes.isEmpty());
}

TEST(EmailPresets, SaveApplyDeleteAndAnUnreadableFileKept)
{
    MailMerge m;
    m.load(m.writeFile(QStringLiteral("kontak.csv"), kContacts));
    m.notifier->updateTemplate({.subject = QStringLiteral("Preset {Nama}")});
    // A blank title is replaced by "Draft Template", and the saved draft becomes the active one.
    const EmailDraftModel saved = await(m.notifier->saveCurrentDraft(QStringLiteral("  ")));
    EXPECT_EQ(saved.title, QStringLiteral("Draft Template"));
    EXPECT_EQ(m.state().statusMessage, QStringLiteral("Draft \"Draft Template\" berhasil disimpan!"));
    EXPECT_EQ(m.state().activeDraftId, saved.id);
    // Saving while it is active overwrites it under the new title.
    await(m.notifier->saveCurrentDraft(QStringLiteral("Kedua")));
    ASSERT_EQ(m.state().drafts.size(), 1);
    EXPECT_EQ(m.state().drafts.first().title, QStringLiteral("Kedua"));

    // Resets the form and forgets the active draft, but the saved drafts stay in the list, as the
    // next call uses them.
    m.notifier->resetFormToBlank();
    EXPECT_FALSE(m.state().activeDraftId);
    EXPECT_EQ(m.state().template_.subject, EmailTemplate::defaultSubject);
    await(m.notifier->applyDraft(m.state().drafts.first()));
    EXPECT_EQ(m.state().template_.subject, QStringLiteral("Preset {Nama}"));
    EXPECT_EQ(m.state().activeDraftTitle, QStringLiteral("Kedua"));
    // Deleting a draft with another id leaves the active one alone; only deleting its own id
    // clears it.
    await(m.notifier->deleteDraft(QStringLiteral("other")));
    EXPECT_TRUE(m.state().activeDraftId);
    await(m.notifier->deleteDraft(saved.id));
    EXPECT_FALSE(m.state().activeDraftId);
    EXPECT_EQ(m.state().statusMessage, QStringLiteral("Draft berhasil dihapus."));

    // One element that cannot be read: no presets shown, and the file is kept aside before the next write.
    const QByteArray broken = R"([{"id":"1","headerRow":"x"},{"id":"2"}])";
    QFile f(m.dataDir.file(EmailDraftService::fileName));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(broken);
    f.close();
    // The file was changed behind the notifier's back, so the list must be loaded again.
    await(m.notifier->loadSavedDrafts());
    EXPECT_TRUE(m.state().drafts.isEmpty());
    await(m.notifier->saveCurrentDraft(QStringLiteral("Baru")));
    EXPECT_EQ(m.dataFile(EmailDraftService::fileName + QStringLiteral(".bak")), broken);
    // Only the new draft: nothing from the unreadable file is carried over, it survives in the
    // .bak copy.
    EXPECT_EQ(m.state().drafts.size(), 1);
}

TEST(EmailSettings, ScreenStateIsStoredAndRestored)
{
    MailMerge m;
    const QString path = m.writeFile(QStringLiteral("kontak.csv"), kContacts);
    m.load(path);
    // The setter keeps the delay within 0 to 30 seconds: 45 becomes 30 and -1 becomes 0.
    m.notifier->setDelaySeconds(45);
    EXPECT_EQ(m.state().delaySeconds, 30);
    m.notifier->setDelaySeconds(-1);
    EXPECT_EQ(m.state().delaySeconds, 0);
    m.notifier->setEmailColumn(QStringLiteral("Kota"));
    m.notifier->updateTemplate({.subject = QStringLiteral("Simpan {Nama}")});
    // The subject is the last change made, so a file that contains it also holds the earlier ones.
    ASSERT_TRUE(waitUntil([&] { return m.dataFile(EmailNotifier::emailStateFile).contains("Simpan"); }));
    const Json stored = Json::parse(m.dataFile(EmailNotifier::emailStateFile).toStdString());
    std::vector<std::string> keys;
    for (const auto& item : stored.items())
        keys.push_back(item.key());
    // Checks the order too, so the keys must stay as written and not be sorted. The SMTP settings
    // are not among them; they have their own file.
    EXPECT_EQ(keys, (std::vector<std::string>{"selectedSource", "selectedEmailColumn", "template", "rowFilter",
                                              "writebackConfig", "delaySeconds"}));
    EXPECT_EQ(stored["selectedSource"]["filePath"], path.toStdString());
    EXPECT_EQ(stored["delaySeconds"], 0);

    // A second notifier over the same data folder restores all of it, the source included.
    EmailNotifier again(m.scope, m.service, ExcelService(), workspaceFilesProvider(m.scope), m.store);
    ASSERT_TRUE(waitUntil([&] { return !again.isRestoring(); }, 10000));
    EXPECT_EQ(again.state().template_.subject, QStringLiteral("Simpan {Nama}"));
    // The stored choice wins over the automatic one, which would pick "Email" for this table.
    EXPECT_EQ(again.state().selectedEmailColumn, QStringLiteral("Kota"));
    // Recipients are not among the stored keys; they are built again by reading the CSV at its
    // stored path.
    EXPECT_EQ(again.state().recipients.size(), 4);
    // Comes through m.store, which both notifiers share.
    EXPECT_EQ(again.state().smtpConfig.password, QStringLiteral("app password"));
}

TEST(EmailPresets, APresetWhoseFileIsGoneRebuildsWithItsFilter)
{
    MailMerge m;
    m.load(m.writeFile(QStringLiteral("kontak.csv"), kContacts));
    EmailDraftModel preset;
    preset.id = QStringLiteral("9");
    preset.title = QStringLiteral("Lama");
    preset.rowFilter = RowFilterConfig{true, QStringLiteral("Kota"), RowFilterOperator::equals, QStringLiteral("Jakarta")};
    // No such file is ever written, so applying the preset cannot switch the source.
    preset.selectedFilePath = m.files.file(QStringLiteral("hilang.xlsx"));
    preset.selectedSheetName = QStringLiteral("Data");
    await(m.notifier->applyDraft(preset));
    EXPECT_EQ(m.state().selectedSource->fileName, QStringLiteral("kontak.csv"));
    // The rows of the source still loaded are judged anew by the preset's filter: Ani's city is
    // Bandung, not Jakarta, so she is skipped.
    EXPECT_EQ(m.state().recipients[0].errorMessage,
              QStringLiteral("Dilewati oleh filter (Kota Sama dengan (==) \"Jakarta\")"));
    EXPECT_EQ(m.state().statusMessage, QStringLiteral("Template \"Lama\" berhasil dimuat."));
}

TEST(EmailPresets, StoreKeepsFiftyNewestFirst)
{
    test::TempDir data;
    // The service's clock reads t by reference, so the test moves time by changing it.
    qint64 t = 1'700'000'000'000;
    EmailDraftService store(data.path(), [&] { return QDateTime::fromMSecsSinceEpoch(t); });
    // Ids 0 to 50 with rising stamps make 51 drafts, one more than the store keeps; id 0 is
    // dropped.
    for (int i = 0; i < 51; ++i) {
        EmailDraftModel d;
        d.id = QString::number(i);
        d.createdAt = d.updatedAt = QDateTime::fromMSecsSinceEpoch(t + i);
        await(store.saveDraft(d));
    }
    QList<EmailDraftModel> list = await(store.loadDrafts());
    ASSERT_EQ(list.size(), 50);
    EXPECT_EQ(list.first().id, QStringLiteral("50"));
    EXPECT_EQ(list.last().id, QStringLiteral("1")); // the oldest went
    t += 1000;
    EmailDraftModel again = list.last();
    again.title = QStringLiteral("ulang");
    // Saving a draft under an id that is already there moves it from the end of the list to the
    // front, with its new title.
    list = await(store.saveDraft(again));
    EXPECT_EQ(list.first().id, QStringLiteral("1"));
    EXPECT_EQ(list.first().title, QStringLiteral("ulang"));
}

} // namespace
} // namespace vorda
