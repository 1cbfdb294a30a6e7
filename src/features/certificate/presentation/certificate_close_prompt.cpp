/*
 * Guards the closing of a window against losing an edited certificate design. The entry function
 * first asks the notifier whether anything is unsaved, and only then builds a prompt whose three
 * buttons hold the rest of the flow. Discarding runs the caller's callback at once, while saving
 * goes through a coroutine that runs the callback only after a successful save. The prompt does
 * not block: the return value tells the caller just whether a question is pending, and the answer
 * arrives later through the callback.
 */
#include "features/certificate/presentation/certificate_close_prompt.h"

#include <utility>

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoroTask>

#include "core/localization/language_notifier.h"
#include "core/widgets/notice.h"
#include "core/widgets/page_style.h"
#include "features/certificate/providers/certificate_provider.h"

namespace vorda {

namespace {

// Both default flags are turned off because buttons in a QDialog are auto-default otherwise, and
// Enter would then press one of them. Here Enter alone neither saves nor discards.
QPushButton* promptButton(const QString& text, const QString& role, const char* name, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    button->setProperty("role", role);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// The parameters are taken by value so that they live in the coroutine frame across the save. The
// notifier is a plain pointer and must outlive the save.
QCoro::Task<void> saveThenClose(CertificateNotifier* notifier, QPointer<QWidget> window, std::function<void()> closeNow)
{
    // A design never saved under a name of its own is stored under the name it shows.
    bool saved = false;
    if (notifier->state().shouldShowSaveDialog()) {
        const QString name = notifier->state().template_.name;
        QCoro::Task<bool> save = notifier->saveTemplateAs(name);
        saved = co_await std::move(save);
    } else {
        QCoro::Task<bool> save = notifier->saveCurrentTemplate();
        saved = co_await std::move(save);
    }
    // The window may be destroyed while the save is suspended. This test comes before the result
    // is looked at, so neither the notice nor the callback runs for a window that is gone.
    if (!window)
        co_return;
    if (!saved) {
        showNotice(window, QStringLiteral("Gagal menyimpan template; jendela tetap terbuka."), QColor(0xC6, 0x28, 0x28));
        co_return;
    }
    closeNow();
}

} // namespace

bool promptForUnsavedCertificate(ProviderScope& scope, QWidget* window, std::function<void()> closeNow)
{
    CertificateNotifier& notifier = certificateProvider(scope);
    if (!notifier.hasUnsavedDesign())
        return false;
    // A second close request while the prompt is showing reuses it instead of stacking another.
    // Visibility is tested too, because a dismissed dialog can stay a child until its deferred
    // deletion.
    if (auto* open = window->findChild<QDialog*>(QStringLiteral("certificateClosePrompt")); open && open->isVisible())
        return true;
    const AppStrings s = stringsProvider(scope);
    const bool english = s.language == AppLanguage::en;
    auto* prompt = new QDialog(window);
    prompt->setObjectName(QStringLiteral("certificateClosePrompt"));
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->setWindowTitle(s.saveChangesConfirmTitle());
    prompt->setStyleSheet(commonPageStyleSheet(pageColors()));
    auto* layout = new QVBoxLayout(prompt);
    layout->setContentsMargins(22, 20, 22, 18);
    layout->setSpacing(12);
    auto* title = new QLabel(s.saveChangesConfirmTitle(), prompt);
    title->setProperty("role", QStringLiteral("sectionTitle"));
    layout->addWidget(title);
    const QString name = notifier.state().template_.name;
    auto* text = new QLabel(english ? QStringLiteral("The certificate design \"%1\" has unsaved changes. Save it before closing?").arg(name)
                                    : QStringLiteral("Desain sertifikat \"%1\" memiliki perubahan yang belum disimpan. "
                                                     "Simpan sebelum menutup?")
                                          .arg(name),
                            prompt);
    // A design name holding markup such as "<b>A</b>" is shown literally, not rendered as rich
    // text.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMinimumWidth(380);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    auto* cancel = promptButton(english ? QStringLiteral("Cancel") : QStringLiteral("Batal"), QStringLiteral("text"),
                                "closePromptCancel", prompt);
    auto* discard = promptButton(s.closeWithoutSaving(), QStringLiteral("dangerOutline"), "closePromptDiscard", prompt);
    auto* save = promptButton(s.saveAndClose(), QStringLiteral("primary"), "closePromptSave", prompt);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(discard);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, prompt, &QDialog::reject);
    QObject::connect(discard, &QPushButton::clicked, prompt, [prompt, closeNow] {
        prompt->accept();
        closeNow();
    });
    QObject::connect(save, &QPushButton::clicked, prompt, [prompt, &notifier, window, closeNow] {
        prompt->accept();
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // being awaited.
        saveThenClose(&notifier, QPointer<QWidget>(window), closeNow);
    });
    prompt->open();
    return true;
}

} // namespace vorda
