#pragma once

#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QMenu>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>

#include "core/localization/language_notifier.h"
#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "features/email/presentation/email_screen.h"
#include "features/email/providers/email_provider.h"
#include "features/email/services/credential_store.h"
#include "features/email/services/email_service.h"
#include "features/email/widgets/url_opener.h"
#include "features/page_test_support.h"
#include "support/await.h"
#include "support/python_peer.h"
#include "support/temp_dir.h"

namespace vorda::test {

// The loopback SMTP server of loopback_smtp.py: STARTTLS with its own CA,
// login "tester" / "rahasia". Empty port when python3-aiosmtpd is missing.
class LoopbackSmtp {
public:
    explicit LoopbackSmtp(double delaySeconds = 0, bool implicitTls = false)
    {
        const QString python = pythonWith(QStringLiteral("aiosmtpd"));
        available = !python.isEmpty();
        if (!available)
            return;
        const QString script = QStringLiteral(VORDA_EMAIL_PAGE_TEST_DIR "/loopback_smtp.py");
        QStringList args{script, m_dir.path(), QString::number(delaySeconds)};
        if (implicitTls)
            args.append(QStringLiteral("implicit"));
        m_process.start(python, args);
        if (!m_process.waitForStarted(5000))
            return;
        QElapsedTimer clock;
        clock.start();
        QByteArray line;
        while (!line.endsWith('\n') && clock.elapsed() < 30000 && m_process.state() == QProcess::Running) {
            if (m_process.canReadLine() || m_process.waitForReadyRead(500))
                line += m_process.readLine();
        }
        const QStringList parts = QString::fromUtf8(line).trimmed().split(QLatin1Char(' '));
        if (parts.size() == 2) {
            port = parts[0].toInt();
            caFile = parts[1];
        } else {
            error = QString::fromUtf8(m_process.readAllStandardError());
        }
    }
    ~LoopbackSmtp()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    // Every received message: from, rcpt (list), data (raw text).
    QList<QJsonObject> received() const
    {
        QList<QJsonObject> out;
        QFile file(m_dir.file(QStringLiteral("received.jsonl")));
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                out.append(QJsonDocument::fromJson(line).object());
        return out;
    }

    bool available = false;
    int port = 0;
    QString caFile;
    QString error;

private:
    TempDir m_dir;
    QProcess m_process;
};

// One Email page in its own scope: temporary data folder, in-memory
// credential store, scripted pickers, recorded URL opening.
struct EmailPage {
    explicit EmailPage(const QString& caFile = {}, const QString& dataFolder = {})
        : credentials(std::make_shared<MemoryCredentialStore>())
    {
        scope = std::make_unique<ProviderScope>(
            ScopeOptions{.dataDirectory = dataFolder.isEmpty() ? data.path() : dataFolder});
        scope->install(std::make_shared<CredentialStoreProvider>(credentials));
        scope->install(std::make_shared<EmailService>(SmtpTransportOptions{.testCaFile = caFile}));
        setUrlOpener([this](const QUrl& url) {
            openedUrls.append(url);
            return openerAnswer;
        });
        screen = std::make_unique<EmailScreen>(*scope);
        screen->resize(1440, 940);
        screen->show();
        screen->activateWindow();
        windowActive = QTest::qWaitForWindowActive(screen.get());
        waitUntil([this] { return !notifier().isRestoring(); }, 5000);
        screen->refreshNow();
    }
    ~EmailPage()
    {
        screen.reset();
        scope.reset();
        // Writes still on the pool would land in a folder being removed.
        QThreadPool::globalInstance()->waitForDone(5000);
        setUrlOpener({});
    }

    EmailNotifier& notifier() { return emailProvider(*scope); }
    // Focus events reach the page only while its window is the active one.
    bool activate()
    {
        if (QApplication::activeWindow() == screen.get())
            return true;
        screen->activateWindow();
        return QTest::qWaitForWindowActive(screen.get(), 5000);
    }
    const EmailState& state() { return notifier().state(); }

    template <class T = QWidget>
    T* find(const char* name)
    {
        screen->refreshNow();
        return screen->findChild<T*>(QLatin1String(name));
    }

    TempDir data;
    FakeDesktop desktop;
    std::shared_ptr<MemoryCredentialStore> credentials;
    std::unique_ptr<ProviderScope> scope;
    std::unique_ptr<EmailScreen> screen;
    QList<QUrl> openedUrls;
    bool openerAnswer = true;
    bool windowActive = false;
};

// Picks the entry of a combo box as the user would, through its popup.
inline void chooseInCombo(QComboBox* combo, int index)
{
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    const QRect rect = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    waitUntil([view] { return !view->window()->isVisible(); }, 2000);
    QTest::qWait(30);
    // The offscreen platform leaves the closed popup active: give the window back.
    if (QWidget* window = combo->window(); window && QApplication::activeWindow() != window) {
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window);
    }
}

// Chooses entry `index` (separators not counted) of the next menu that pops
// up, with the keyboard as a user would, then runs `open`.
inline void chooseInNextMenu(int index, const std::function<void()>& open)
{
    QTimer::singleShot(80, [index] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (int i = 0; i <= index; ++i)
                QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        }
    });
    QWidget* window = QApplication::activeWindow();
    open();
    QTest::qWait(150);
    if (window && QApplication::activeWindow() != window) {
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window);
    }
}

} // namespace vorda::test
