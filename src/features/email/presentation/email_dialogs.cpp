// The SMTP settings dialog with its guide, and the mail-merge settings dialogs.
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/localization/app_strings.h"
#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/widgets/mnemonic_text.h"
#include "core/widgets/notice.h"
#include "core/widgets/page_style.h"
#include "core/widgets/spinner_widget.h"
#include "features/email/presentation/email_screen.h"
#include "features/email/presentation/email_screen_parts.h"
#include "features/email/providers/email_provider.h"
#include "features/email/services/credential_store.h"
#include "features/email/services/email_service.h"
#include "features/email/widgets/url_opener.h"

namespace vorda {

using namespace email_ui;

namespace {

// Builds the dialogs of the email screen in code: SMTP settings with a setup guide, status
// writeback, row filter, form reset, draft saving and the draft list. The settings dialogs write
// each user edit straight to the notifier through copyWith, and lambdas stored in the screen copy
// the notifier's state back into the widgets. Typed text is also kept in the screen's controller
// members, and the refresh lambdas show that text, so code that replaces the state must update the
// controllers before it refreshes. Draft actions run as coroutines and check after waiting which
// of the screen and dialog still exist.
struct ProviderPreset {
    SmtpProviderType type;
    QString label;
    // Empty for the custom preset, so choosing that preset clears the host field for the user to
    // fill in.
    QString host;
    int port;
    // True stands for TLS from the first byte, which goes with port 465 in the presets; the
    // entries on port 587 hold false.
    bool isSsl;
};

// The order of this list is also the order of the provider combo box. The dialog fills the box
// from it and later uses the chosen row as an index into a fresh copy, so the list must come out
// the same on every call.
QList<ProviderPreset> providerPresets()
{
    return {
        {SmtpProviderType::gmail, QStringLiteral("Gmail / Google Workspace"), EmailService::gmailHost, 465, true},
        {SmtpProviderType::outlook, QStringLiteral("Outlook / Office 365"), EmailService::outlookHost, 587, false},
        {SmtpProviderType::yahoo, QStringLiteral("Yahoo Mail"), EmailService::yahooHost, 465, true},
        {SmtpProviderType::custom, QStringLiteral("Custom SMTP Server"), QString(), 587, false},
    };
}

// Shared start of the dialogs in this code. The caller adds the content, then calls open(), which
// returns at once instead of waiting for an answer. Results therefore travel through signal
// connections, and lambdas must capture by value what they need later.
QDialog* makeDialog(QWidget* parent, const QString& name, const QString& title)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(name);
    dialog->setWindowTitle(title);
    // Closing destroys the dialog together with its child widgets. Raw pointers to them are good
    // only while it is open, which is why work that finishes later holds a QPointer to the dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    return dialog;
}

// The size is in pixels and not points, so the title does not grow with the point size of the
// system font. The default is 16; the guide asks for 15 because its title also carries the
// provider's name.
QLabel* dialogTitle(QWidget* parent, const QString& text, int size = 16)
{
    QLabel* label = plainLabel(parent, QStringLiteral("emailDialogTitle"), text);
    QFont f = label->font();
    f.setPixelSize(size);
    f.setBold(true);
    label->setFont(f);
    return label;
}

// Makes a push button with an object name that style rules and lookups can use. Filled is the
// default look; pass false for the outlined one. Callers may set another role afterwards, as the
// guide button does with "text".
QPushButton* dialogButton(QWidget* parent, const QString& name, const QString& text, bool filled = true)
{
    auto* button = new QPushButton(mnemonicSafe(text), parent);
    button->setObjectName(name);
    // Inside a QDialog a push button is auto-default unless told otherwise, and Enter in a line
    // edit would then click one. With both flags off, Enter in a field neither closes the dialog
    // nor starts a connection test.
    button->setAutoDefault(false);
    button->setDefault(false);
    if (!filled)
        AppTheme::setRole(button, "outlined");
    return button;
}

// Puts a caption and its field under each other, so one call fills two grid rows: row for the
// caption and row + 1 for the field. With row 0 the next free row in that column is 2, where the
// SSL switch and the password caption go. The caption's object name is the field's name plus
// "Label".
QLineEdit* labelledField(QWidget* parent, QGridLayout* grid, int row, int column, const QString& name,
                         const QString& label, const QString& hint = {})
{
    QLabel* caption = plainLabel(parent, name + QStringLiteral("Label"), label);
    caption->setProperty("emailFieldLabel", true);
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    grid->addWidget(caption, row, column);
    grid->addWidget(field, row + 1, column);
    return field;
}

// Sets a field's text only when it differs, so the cursor of a typing user stays.
void showText(QLineEdit* field, const QString& text)
{
    // setText moves the cursor to the end, so an unneeded call would disturb someone typing in the
    // middle of a word. When the text does differ, signals are blocked so that listeners do not
    // take the new text for a change of the user's.
    if (field->text() != text) {
        const QSignalBlocker block(field);
        field->setText(text);
    }
}

// One numbered entry of the guide dialog. An empty url means the step is only text and gets no
// link button; an empty urlLabel with a url set makes the button show the address itself.
struct GuideStep {
    QString title;
    QString description;
    QString url;
    QString urlLabel;
};

// Picks the steps by provider; their order in the list gives the numbers shown in the dialog.
// Gmail has five steps, Outlook and Yahoo two each. The addresses are handed to the browser as
// they are written here, so each must be a complete address that a strict QUrl parse accepts.
QList<GuideStep> guideSteps(SmtpProviderType provider)
{
    const QString googleSecurity = QStringLiteral("https://myaccount.google.com/security");
    const QString googleApp = QStringLiteral("https://myaccount.google.com/apppasswords");
    switch (provider) {
    case SmtpProviderType::gmail:
        return {
            {QStringLiteral("Aktifkan Verifikasi 2 Langkah (2FA)"),
             QStringLiteral("Buka pengaturan keamanan akun Google dan pastikan \"Verifikasi 2 Langkah\" dalam status "
                            "Aktif (ON)."),
             googleSecurity, QStringLiteral("Buka Keamanan Akun Google (myaccount.google.com/security)")},
            {QStringLiteral("Buka Halaman Sandi Aplikasi"),
             QStringLiteral("Akses halaman App Passwords Google untuk membuat kata sandi khusus aplikasi."), googleApp,
             QStringLiteral("Buka Halaman Sandi Aplikasi (myaccount.google.com/apppasswords)")},
            {QStringLiteral("Buat Nama Sandi Aplikasi Baru"),
             QStringLiteral("Ketik nama aplikasi, misalnya \"Vorda\", lalu klik tombol \"Buat\" (Create)."), {}, {}},
            {QStringLiteral("Salin 16 Karakter Sandi Aplikasi"),
             QStringLiteral("Google akan menampilkan kode 16 karakter (contoh: wqzx rtuv nbyk hgsl). Salin kode tersebut."),
             {}, {}},
            {QStringLiteral("Masukkan ke Vorda"),
             QStringLiteral("Tempelkan 16 karakter tadi ke kolom \"Password / App Password\", isi Username dengan alamat "
                            "Gmail Anda."),
             {}, {}},
        };
    case SmtpProviderType::outlook:
        return {
            {QStringLiteral("Buka Keamanan Akun Microsoft"),
             QStringLiteral("Masuk ke portal Opsi Keamanan Tambahan akun Microsoft Anda."),
             QStringLiteral("https://account.live.com/proofs/manage/additional"), QStringLiteral("Buka Keamanan Microsoft")},
            {QStringLiteral("Buat Sandi Aplikasi"),
             QStringLiteral("Gulir ke bagian \"Sandi aplikasi\", lalu klik \"Buat sandi aplikasi baru\". Salin kode yang "
                            "muncul."),
             {}, {}},
        };
    case SmtpProviderType::yahoo:
        return {
            {QStringLiteral("Buka Keamanan Akun Yahoo"), QStringLiteral("Masuk ke halaman Security akun Yahoo Anda."),
             QStringLiteral("https://login.yahoo.com/account/security"), QStringLiteral("Buka Keamanan Yahoo")},
            {QStringLiteral("Generate App Password"),
             QStringLiteral("Klik \"Generate app password\", beri nama \"Vorda\", lalu salin kode sandi yang diberikan."),
             {}, {}},
        };
    // A custom server has no known account pages, so its guide opens with a title and a button but
    // no steps.
    case SmtpProviderType::custom:
        return {};
    }
    // Reached only by a value outside the listed cases; such a provider gets an empty guide as
    // well.
    return {};
}

// Two lines of the test result box.
constexpr int kSmtpResultMinHeight = 56;

} // namespace

// Builds the settings dialog, connects its fields to the notifier, stores the lambda that
// refreshes it and runs that lambda once before showing. The widgets are created without values:
// the first refresh fills them, so opening and later updates share one path.
void EmailScreen::_showSmtpSettingsDialog()
{
    // A second request while the dialog is held does nothing, so there is one settings dialog and
    // one set of widget pointers for the refresh lambda to work on.
    if (m_smtpDialog)
        return;
    refreshNow();
    const AppStrings s = strings();
    QDialog* dialog = makeDialog(this, QStringLiteral("emailSmtpDialog"), s.smtpDialogTitle());
    m_smtpDialog = dialog;
    // The struct from the previous opening is released only now, when a new one replaces it.
    // Deleting a null pointer is allowed, which covers the first opening. The widgets stored in it
    // belong to their Qt parents and are destroyed with the dialog.
    delete m_smtpWidgets;
    m_smtpWidgets = new SmtpDialogWidgets;
    SmtpDialogWidgets& w = *m_smtpWidgets;
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(22, 18, 22, 18);
    column->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(plainLabel(dialog, QStringLiteral("emailSmtpTitleIcon"), QStringLiteral("⚙")));
    titleRow->addWidget(dialogTitle(dialog, s.smtpDialogTitle()));
    titleRow->addStretch(1);
    QToolButton* close = iconButton(dialog, QStringLiteral("emailSmtpClose"), PageIcon::Close);
    connect(close, &QToolButton::clicked, dialog, &QDialog::close);
    titleRow->addWidget(close);
    column->addLayout(titleRow);

    auto* content = new QWidget(dialog);
    content->setFixedWidth(520);
    auto* grid = new QGridLayout(content);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(4);
    grid->setHorizontalSpacing(12);
    QLabel* providerLabel = plainLabel(content, QStringLiteral("emailSmtpProviderLabel"), s.smtpProviderSelectLabel());
    providerLabel->setProperty("emailFieldLabel", true);
    grid->addWidget(providerLabel, 0, 0, 1, 5);
    w.provider = new QComboBox(content);
    w.provider->setObjectName(QStringLiteral("emailSmtpProvider"));
    // The provider type is stored as an int beside the label. The refresh finds the row by this
    // value, so the labels can be reworded without breaking the selection.
    for (const ProviderPreset& preset : providerPresets())
        w.provider->addItem(preset.label, int(preset.type));
    grid->addWidget(w.provider, 1, 0, 1, 5);
    auto* hostGrid = new QGridLayout;
    w.host = labelledField(content, hostGrid, 0, 0, QStringLiteral("emailSmtpHost"), s.smtpHostLabel());
    w.port = labelledField(content, hostGrid, 0, 1, QStringLiteral("emailSmtpPort"), s.smtpPortLabel());
    // This only suggests a digit keyboard to input methods and does not stop letters from being
    // typed or pasted. The port handler below therefore still has to cope with text that is no
    // number.
    w.port->setInputMethodHints(Qt::ImhDigitsOnly);
    hostGrid->setColumnStretch(0, 3);
    hostGrid->setColumnStretch(1, 2);
    w.ssl = new QCheckBox(QStringLiteral("SSL/TLS (port 465)"), content);
    w.ssl->setObjectName(QStringLiteral("emailSmtpSsl"));
    // Row 2 is the first free row, since the host and port fields take rows 0 and 1 with their
    // captions. The switch spans both columns.
    hostGrid->addWidget(w.ssl, 2, 0, 1, 2);
    grid->addLayout(hostGrid, 2, 0, 1, 5);
    auto* senderGrid = new QGridLayout;
    w.senderName = labelledField(content, senderGrid, 0, 0, QStringLiteral("emailSmtpSenderName"), s.senderNameLabel(),
                                 QStringLiteral("PT Lentera Kriya"));
    w.senderEmail = labelledField(content, senderGrid, 0, 1, QStringLiteral("emailSmtpSenderEmail"),
                                  s.senderEmailLabel(), QStringLiteral("info@lenterakriya.co.id"));
    grid->addLayout(senderGrid, 3, 0, 1, 5);
    auto* loginGrid = new QGridLayout;
    w.username = labelledField(content, loginGrid, 0, 0, QStringLiteral("emailSmtpUsername"), s.smtpUsernameLabel(),
                               QStringLiteral("nama.anda@gmail.com"));
    // The password field is not made with labelledField because it shares its grid cell with the
    // eye button. Caption and row are placed by hand at rows 2 and 3, below the username's rows 0
    // and 1.
    auto* passwordRow = new QHBoxLayout;
    QLabel* passwordLabel = plainLabel(content, QStringLiteral("emailSmtpPasswordLabel"), s.smtpPasswordLabel());
    passwordLabel->setProperty("emailFieldLabel", true);
    loginGrid->addWidget(passwordLabel, 2, 0);
    w.password = new QLineEdit(content);
    w.password->setObjectName(QStringLiteral("emailSmtpPassword"));
    // These hints ask input methods not to store, predict or capitalise what is typed, since a
    // changed first letter would make the password wrong. They do not mask the text; the echo mode
    // set in the refresh does that.
    w.password->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    passwordRow->addWidget(w.password, 1);
    w.eye = new QToolButton(content);
    w.eye->setObjectName(QStringLiteral("emailSmtpEye"));
    w.eye->setAutoRaise(true);
    passwordRow->addWidget(w.eye);
    loginGrid->addLayout(passwordRow, 3, 0);
    // Without a keyring the password is typed again after every start; the user is told so.
    QLabel* sessionNote = plainLabel(content, QStringLiteral("emailSmtpPasswordNote"), s.smtpPasswordSessionOnlyNote());
    sessionNote->setWordWrap(true);
    sessionNote->setProperty("emailHint", true);
    sessionNote->setVisible(credentialStoreProvider(m_scope).keepsForThisRunOnly());
    loginGrid->addWidget(sessionNote, 4, 0);
    grid->addLayout(loginGrid, 4, 0, 1, 5);
    auto* actionRow = new QHBoxLayout;
    w.guide = dialogButton(content, QStringLiteral("emailSmtpGuideButton"), QStringLiteral("?  ") + s.appPasswordGuide());
    // Replaces the look that dialogButton gave the button, so the guide reads as a link beside the
    // outlined test button.
    AppTheme::setRole(w.guide, "text");
    actionRow->addWidget(w.guide);
    actionRow->addStretch(1);
    w.test = dialogButton(content, QStringLiteral("emailSmtpTestButton"), s.testConnection(), false);
    w.test->setMinimumWidth(150);
    // The ring stands where the icon stands while a test runs.
    w.testSpinner = new SpinnerWidget(w.test, 14);
    w.testSpinner->setObjectName(QStringLiteral("emailSmtpTestSpinner"));
    // Only a starting place. The refresh sets the vertical position again from the real height of
    // the button.
    w.testSpinner->move(14, 12);
    w.testSpinner->setColor(pageColors().primary);
    w.testSpinner->hide();
    actionRow->addWidget(w.test);
    grid->addLayout(actionRow, 5, 0, 1, 5);
    w.resultBox = new QFrame(content);
    w.resultBox->setObjectName(QStringLiteral("emailSmtpResult"));
    auto* resultRow = new QHBoxLayout(w.resultBox);
    resultRow->setContentsMargins(10, 8, 10, 8);
    w.resultIcon = plainLabel(w.resultBox, QStringLiteral("emailSmtpResultIcon"));
    w.resultText = plainLabel(w.resultBox, QStringLiteral("emailSmtpResultText"));
    w.resultText->setWordWrap(true);
    resultRow->addWidget(w.resultIcon);
    resultRow->addWidget(w.resultText, 1);
    // The box keeps its place while hidden, so the fields above do not move
    // when a test result appears.
    QSizePolicy keepPlace = w.resultBox->sizePolicy();
    keepPlace.setRetainSizeWhenHidden(true);
    w.resultBox->setSizePolicy(keepPlace);
    w.resultBox->setMinimumHeight(kSmtpResultMinHeight);
    grid->addWidget(w.resultBox, 6, 0, 1, 5);
    // The content is complete at this point. The scroll area takes over ownership of it, and the
    // size hint used for the height below counts only what is already in the layout, so rows added
    // later would not be included.
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidget(content);
    scroll->setWidgetResizable(false);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content is fixed at 520 wide and the horizontal scroll bar is switched off. The extra 20
    // pixels leave room for the vertical bar, which would otherwise cover the right edge of the
    // fields.
    scroll->setMinimumWidth(540);
    // Adds 40 to the height of the content and stops at 560, after which the user scrolls. A
    // content height of 480 gives 520, while 600 would give 640 and is cut to 560. The hidden
    // result box counts too, because it keeps its space.
    scroll->setMinimumHeight(std::min(content->sizeHint().height() + 40, 560));
    column->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* done = dialogButton(dialog, QStringLiteral("emailSmtpDone"), s.doneButton());
    // Done only closes. There is nothing left to store, because each edit has already reached the
    // notifier.
    connect(done, &QPushButton::clicked, dialog, &QDialog::close);
    buttons->addWidget(done);
    column->addLayout(buttons);

    // Every edit goes to the notifier, starting from the settings it holds now.
    const auto edit = [this](PageTextValue& value, QLineEdit* field, auto change) {
        // textEdited fires for typing and not for setText, so a refresh cannot come back here as
        // an edit. The reference to value points at a member of the screen and stays good after
        // edit has returned; the connection has the screen as its context and ends with it.
        connect(field, &QLineEdit::textEdited, this, [this, &value, change](const QString& text) {
            // The raw text is kept apart from the config so that the field can go on showing
            // exactly what was typed, even when the config stores something else, as with an
            // unfinished port.
            value.text = text;
            notifier().updateSmtpConfig(notifier().state().smtpConfig.copyWith(change(text)));
        });
    };
    edit(m_smtpHostController, w.host, [](const QString& t) { return SmtpConfig::Changes{.host = t}; });
    edit(m_smtpPortController, w.port, [](const QString& t) {
        bool ok = false;
        const int port = t.toInt(&ok);
        // Text that is not a whole number stores 465 while the field keeps what was typed. "587"
        // stores 587; an emptied field stores 465 and still looks empty, because the refresh shows
        // the controller's text and not the config's port.
        return SmtpConfig::Changes{.port = ok ? port : 465};
    });
    edit(m_senderNameController, w.senderName, [](const QString& t) { return SmtpConfig::Changes{.senderName = t}; });
    edit(m_senderEmailController, w.senderEmail, [](const QString& t) { return SmtpConfig::Changes{.senderEmail = t}; });
    edit(m_smtpUsernameController, w.username, [](const QString& t) { return SmtpConfig::Changes{.username = t}; });
    edit(m_smtpPasswordController, w.password, [](const QString& t) { return SmtpConfig::Changes{.password = t}; });
    // activated fires only when the user picks an entry, so the refresh can select a row without
    // overwriting the host and port. Picking the entry that is already selected also arrives here
    // and puts the preset's values back.
    connect(w.provider, &QComboBox::activated, this, [this](int index) {
        const QList<ProviderPreset> presets = providerPresets();
        if (index < 0 || index >= presets.size())
            return;
        const ProviderPreset& p = presets[index];
        // The controllers are set before the refresh because the host and port fields are drawn
        // from them and not from the config. Changing only the config would leave the old server
        // on screen.
        m_smtpHostController.text = p.host;
        m_smtpPortController.text = QString::number(p.port);
        // A custom server speaks implicit TLS on 465 and STARTTLS or plain elsewhere; the switch can change it.
        const bool ssl = p.type == SmtpProviderType::custom ? p.port == 465 : p.isSsl;
        // All four values go out in one update, so the notifier never holds the new provider with
        // the old host. Outlook gives its host, port 587 and SSL off; custom gives an empty host,
        // 587 and SSL off, since 587 is not 465. Sender, username and password stay as they were.
        notifier().updateSmtpConfig(notifier().state().smtpConfig.copyWith(
            {.providerType = p.type, .host = p.host, .port = p.port, .isSsl = ssl}));
        refreshNow();
    });
    // toggled also fires on a programmatic setChecked, unlike the combo box's activated. The
    // refresh must block this box's signals, or showing the state would write it to the notifier
    // again.
    connect(w.ssl, &QCheckBox::toggled, this, [this](bool on) {
        notifier().updateSmtpConfig(notifier().state().smtpConfig.copyWith({.isSsl = on}));
    });
    connect(w.eye, &QToolButton::clicked, this, [this] {
        m_isPasswordVisible = !m_isPasswordVisible;
        refreshNow();
    });
    // The provider is read at the moment of the click, so the guide follows a choice made after
    // this dialog opened. Passing the dialog as context makes the guide its child, and it goes
    // away with it.
    connect(w.guide, &QPushButton::clicked, this, [this, dialog] {
        _showGmailSmtpGuideDialog(dialog, notifier().state().smtpConfig.providerType);
    });
    connect(w.test, &QPushButton::clicked, this, [this] { notifier().testSmtpConnection(); });

    // Copies the notifier's state and the controller texts into the widgets. It captures only the
    // screen and reaches the widgets through the members, so it can be called when no dialog is
    // open and then returns at once.
    m_refreshSmtpDialog = [this] {
        if (!m_smtpDialog || !m_smtpWidgets)
            return;
        SmtpDialogWidgets& sw = *m_smtpWidgets;
        const EmailState& st = notifier().state();
        {
            const QSignalBlocker block(sw.provider);
            // Finds the row by the stored provider value. A type that is not in the list gives -1,
            // which leaves the box without a selection.
            sw.provider->setCurrentIndex(sw.provider->findData(int(st.smtpConfig.providerType)));
        }
        showText(sw.host, m_smtpHostController.text);
        showText(sw.port, m_smtpPortController.text);
        {
            const QSignalBlocker block(sw.ssl);
            // The presets fix the SSL choice themselves, so the switch appears only for a custom
            // server. Its check mark is updated even while it is hidden and is right as soon as it
            // is shown.
            sw.ssl->setVisible(st.smtpConfig.providerType == SmtpProviderType::custom);
            sw.ssl->setChecked(st.smtpConfig.isSsl);
        }
        showText(sw.senderName, m_senderNameController.text);
        showText(sw.senderEmail, m_senderEmailController.text);
        showText(sw.username, m_smtpUsernameController.text);
        showText(sw.password, m_smtpPasswordController.text);
        // The note is not kept in the widget struct, so it is looked up by object name among the
        // children of the password field's parent. Renaming the label where it is built would
        // silently stop this update.
        if (auto* note = sw.password->parentWidget()->findChild<QLabel*>(QStringLiteral("emailSmtpPasswordNote"))) {
            note->setText(strings().smtpPasswordSessionOnlyNote());
            note->setVisible(credentialStoreProvider(m_scope).keepsForThisRunOnly());
        }
        // Masked unless the user asks to see it; no dash or quote replacement either way.
        sw.password->setEchoMode(m_isPasswordVisible ? QLineEdit::Normal : QLineEdit::Password);
        sw.eye->setText(m_isPasswordVisible ? QStringLiteral("🙈") : QStringLiteral("👁"));
        // Disabled while a test runs, so a second one cannot be started from here before the first
        // has finished.
        sw.test->setEnabled(!st.isTestingConnection);
        // While a test runs, six spaces take the place of the arrows and make room for the ring,
        // which is drawn on top of the button at x = 14 and is not part of its text.
        sw.test->setText(mnemonicSafe((st.isTestingConnection ? QStringLiteral("      ") : QStringLiteral("⇄  ")) + strings().testConnection()));
        // Centres the 14-pixel ring vertically: a button 36 high puts it at (36 - 14) / 2 = 11.
        sw.testSpinner->move(14, (sw.test->height() - 14) / 2);
        sw.testSpinner->setVisible(st.isTestingConnection);
        sw.resultBox->setVisible(st.testConnectionResult.has_value());
        if (st.testConnectionResult) {
            // A result text without a success value counts as a failure, so an unknown outcome is
            // never shown with the tick.
            const bool ok = st.testConnectionSuccess.value_or(false);
            setPillState(sw.resultBox, ok ? "success" : "failure");
            setPillState(sw.resultText, ok ? "success" : "failure");
            sw.resultIcon->setText(ok ? QStringLiteral("✓") : QStringLiteral("✕"));
            sw.resultText->setText(*st.testConnectionResult);
        }
    };
    // The first run fills the fields and sets what is visible before the dialog appears, so no
    // empty form flashes up.
    m_refreshSmtpDialog();
    dialog->open();
}

// Serves every provider, not only Gmail: the provider picks the title and the steps. The context
// becomes the parent, so the guide lies above the settings dialog that opened it, which stays open
// underneath.
void EmailScreen::_showGmailSmtpGuideDialog(QWidget* context, SmtpProviderType provider)
{
    const AppStrings s = strings();
    QString label;
    // Looks up the display name for the title. In English, Gmail gives "SMTP Setup Guide Gmail /
    // Google Workspace"; a type without a preset would leave the name empty.
    for (const ProviderPreset& p : providerPresets())
        if (p.type == provider)
            label = p.label;
    const QString title = ((s.language == AppLanguage::id) ? QStringLiteral("Panduan Setup SMTP") : QStringLiteral("SMTP Setup Guide"))
        + QStringLiteral(" ") + label;
    QDialog* dialog = makeDialog(context, QStringLiteral("emailGuideDialog"), title);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(22, 18, 22, 18);
    column->setSpacing(12);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(plainLabel(dialog, QStringLiteral("emailGuideIcon"), QStringLiteral("?")));
    titleRow->addWidget(dialogTitle(dialog, title, 15), 1);
    column->addLayout(titleRow);
    auto* content = new QWidget(dialog);
    content->setFixedWidth(500);
    auto* steps = new QVBoxLayout(content);
    steps->setContentsMargins(0, 0, 0, 0);
    steps->setSpacing(12);
    // Counts from 1 and goes up as each badge is made, so the numbers follow the order of the list
    // and need no field in GuideStep.
    int number = 1;
    for (const GuideStep& step : guideSteps(provider)) {
        auto* row = new QHBoxLayout;
        QLabel* badge = plainLabel(content, QStringLiteral("emailGuideNumber"), QString::number(number++));
        badge->setFixedSize(22, 22);
        badge->setAlignment(Qt::AlignCenter);
        row->addWidget(badge, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        QLabel* stepTitle = plainLabel(content, QStringLiteral("emailGuideStepTitle"), step.title);
        stepTitle->setWordWrap(true);
        texts->addWidget(stepTitle);
        QLabel* description = plainLabel(content, QStringLiteral("emailGuideStepText"), step.description);
        description->setWordWrap(true);
        texts->addWidget(description);
        if (!step.url.isEmpty()) {
            QPushButton* link = dialogButton(content, QStringLiteral("emailGuideLink"),
                                             QStringLiteral("↗  ") + (step.urlLabel.isEmpty() ? step.url : step.urlLabel)
                                                 + QStringLiteral("  →"));
            link->setProperty("url", step.url);
            AppTheme::setRole(link, "text");
            const QString url = step.url;
            // The handler takes its own copy of the address because step ends with the loop. The
            // raw dialog pointer is good here: the link is a child of the dialog, so no click can
            // arrive after the dialog is gone.
            connect(link, &QPushButton::clicked, this, [this, dialog, url] { _openBrowserUrl(dialog, url); });
            texts->addWidget(link, 0, Qt::AlignLeft);
        }
        row->addLayout(texts, 1);
        steps->addLayout(row);
    }
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidget(content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumWidth(520);
    // Same idea as in the settings dialog with a smaller cap: 300 pixels of steps give 310, while
    // 500 would give 510 and are cut to 460 with scrolling.
    scroll->setMinimumHeight(std::min(content->sizeHint().height() + 10, 460));
    column->addWidget(scroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* ok = dialogButton(dialog, QStringLiteral("emailGuideOk"), s.understood());
    connect(ok, &QPushButton::clicked, dialog, &QDialog::close);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    dialog->setStyleSheet(styleSheet());
    dialog->open();
}

// Opens an address in the browser and reports failure on the given widget. There are two messages:
// one when the browser could not be started, the other for a bad address or an exception. Nothing
// is reported when the widget is gone or hidden by then.
void EmailScreen::_openBrowserUrl(QWidget* context, const QString& address)
{
    // Handing over to the system may take time or run other events, and the dialog may be closed
    // meanwhile. The QPointer turns null in that case and the notice is skipped.
    QPointer<QWidget> shown(context);
    try {
        // Strict mode refuses malformed addresses, where the default mode would try to repair
        // them. Such an address ends in the catch block below.
        const QUrl url(address, QUrl::StrictMode);
        if (!url.isValid())
            throw std::invalid_argument("bad address");
        if (!openUrlInBrowser(url) && shown && shown->isVisible())
            showNotice(shown, QStringLiteral("Tidak dapat membuka browser: ") + address);
    } catch (...) {
        if (shown && shown->isVisible())
            showNotice(shown, QStringLiteral("Gagal membuka URL: ") + address);
    }
}

// Chooses where the sending status is written in the sheet: in a new column with a typed name or
// in one that already exists. Each change takes effect at once; the save button only closes the
// dialog.
void EmailScreen::_showWritebackDialog()
{
    refreshNow();
    const AppStrings s = strings();
    const bool id = (s.language == AppLanguage::id);
    QDialog* dialog = makeDialog(this, QStringLiteral("emailWritebackDialog"), s.writebackDialogTitle());
    m_writebackDialog = dialog;
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(22, 18, 22, 18);
    column->setSpacing(12);
    column->addWidget(dialogTitle(dialog, QStringLiteral("✎  ") + s.writebackDialogTitle()));
    auto* content = new QWidget(dialog);
    content->setFixedWidth(500);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    auto* enable = new QCheckBox(mnemonicSafe(s.enableWritebackSwitch()), content);
    enable->setObjectName(QStringLiteral("emailWritebackEnable"));
    inner->addWidget(enable);
    QLabel* subtitle = plainLabel(content, QStringLiteral("emailWritebackSubtitle"), s.writebackDialogSubtitle());
    subtitle->setWordWrap(true);
    subtitle->setProperty("emailHint", true);
    inner->addWidget(subtitle);
    auto* modes = new QWidget(content);
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 6, 0, 6);
    QPushButton* newMode = dialogButton(modes, QStringLiteral("emailWritebackNewMode"), s.writebackModeNew(), false);
    QPushButton* existingMode = dialogButton(
        modes, QStringLiteral("emailWritebackExistingMode"),
        id ? QStringLiteral("Gunakan Kolom yang Ada") : QStringLiteral("Use Existing Column"), false);
    // The two buttons act as one switch with two positions. A click first flips the clicked
    // button's own check mark, so the refresh sets both from the single isNewColumn flag; clicking
    // the active one must not leave both unchecked.
    newMode->setCheckable(true);
    existingMode->setCheckable(true);
    newMode->setProperty("emailSegment", true);
    existingMode->setProperty("emailSegment", true);
    modeRow->addWidget(newMode, 1);
    modeRow->addWidget(existingMode, 1);
    inner->addWidget(modes);
    QLabel* nameLabel = plainLabel(content, QStringLiteral("emailWritebackNameLabel"), s.statusColumnNameLabel());
    nameLabel->setProperty("emailFieldLabel", true);
    inner->addWidget(nameLabel);
    auto* name = new QLineEdit(content);
    name->setObjectName(QStringLiteral("emailWritebackName"));
    name->setText(m_writebackColumnController.text);
    inner->addWidget(name);
    QLabel* existingLabel = plainLabel(content, QStringLiteral("emailWritebackExistingLabel"), s.writebackModeExisting());
    existingLabel->setProperty("emailFieldLabel", true);
    inner->addWidget(existingLabel);
    auto* existing = new QComboBox(content);
    existing->setObjectName(QStringLiteral("emailWritebackExisting"));
    inner->addWidget(existing);
    column->addWidget(content);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* save = dialogButton(dialog, QStringLiteral("emailWritebackSave"), s.saveSettingsButton());
    connect(save, &QPushButton::clicked, dialog, &QDialog::close);
    buttons->addWidget(save);
    column->addLayout(buttons);

    // Reads the config anew for each signal and returns a copy. A config captured at opening time
    // would bring back old values: after a name change, ticking the switch would undo the name.
    const auto current = [this] { return notifier().state().writebackConfig; };
    connect(enable, &QCheckBox::toggled, this, [this, current](bool on) {
        notifier().setWritebackConfig(current().copyWith({.isEnabled = on}));
        refreshNow();
    });
    connect(newMode, &QPushButton::clicked, this, [this, current] {
        notifier().setWritebackConfig(current().copyWith({.isNewColumn = true}));
        refreshNow();
    });
    connect(existingMode, &QPushButton::clicked, this, [this, current] {
        notifier().setWritebackConfig(current().copyWith({.isNewColumn = false}));
        refreshNow();
    });
    // No refresh follows here, since the field already shows the typed text and the name does not
    // affect which widgets are visible.
    connect(name, &QLineEdit::textEdited, this, [this, current](const QString& text) {
        m_writebackColumnController.text = text;
        notifier().setWritebackConfig(current().copyWith({.newColumnName = text}));
    });
    connect(existing, &QComboBox::activated, this, [this, current, existing](int index) {
        notifier().setWritebackConfig(current().copyWith({.existingColumnName = existing->itemText(index)}));
        refreshNow();
    });
    // Shows the config in the widgets and decides which of them are visible. Unlike the SMTP
    // refresh it captures the widgets themselves, so it depends on this one dialog, and opening
    // the dialog again stores a new lambda.
    m_refreshWritebackDialog = [this, enable, modes, newMode, existingMode, nameLabel, name, existingLabel, existing] {
        const EmailState& st = notifier().state();
        const ExcelStatusWritebackConfig& w = st.writebackConfig;
        {
            // setChecked emits toggled, whose handler writes the config and refreshes again.
            // Without the block, showing the state would start that circle.
            const QSignalBlocker block(enable);
            enable->setChecked(w.isEnabled);
        }
        modes->setVisible(w.isEnabled);
        newMode->setChecked(w.isNewColumn);
        existingMode->setChecked(!w.isNewColumn);
        const bool showName = w.isEnabled && w.isNewColumn;
        nameLabel->setVisible(showName);
        name->setVisible(showName);
        if (name->text() != m_writebackColumnController.text)
            name->setText(m_writebackColumnController.text);
        // The list appears only when there is something to choose. With writeback on, existing
        // column chosen and no columns loaded, neither the name field nor the list is shown.
        const bool showExisting = w.isEnabled && !w.isNewColumn && !st.availableColumns.isEmpty();
        existingLabel->setVisible(showExisting);
        existing->setVisible(showExisting);
        QStringList items;
        for (int i = 0; i < existing->count(); ++i)
            items.append(existing->itemText(i));
        const QSignalBlocker block(existing);
        // The list is rebuilt only when the columns differ, so an ordinary refresh leaves it
        // alone. Order counts in the comparison: the same names in another order rebuild it too.
        if (items != st.availableColumns) {
            existing->clear();
            existing->addItems(st.availableColumns);
        }
        // A stored name that is not among the columns gives -1 and leaves the box without a
        // selection, so the user sees that the choice does not fit the loaded data.
        existing->setCurrentIndex(int(st.availableColumns.indexOf(w.existingColumnName)));
    };
    m_refreshWritebackDialog();
    dialog->setStyleSheet(styleSheet());
    dialog->open();
}

// Sets which rows are used by a column, an operator and, for most operators, a value. As in the
// writeback dialog, every change goes to the notifier at once, although the button speaks of
// saving and applying.
void EmailScreen::_showRowFilterDialog()
{
    refreshNow();
    const AppStrings s = strings();
    const bool id = (s.language == AppLanguage::id);
    QDialog* dialog = makeDialog(this, QStringLiteral("emailFilterDialog"), s.filterDialogTitle());
    m_filterDialog = dialog;
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(22, 18, 22, 18);
    column->setSpacing(12);
    column->addWidget(dialogTitle(dialog, QStringLiteral("⏷  ") + s.filterDialogTitle()));
    auto* content = new QWidget(dialog);
    content->setFixedWidth(480);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    auto* enable = new QCheckBox(mnemonicSafe(s.enableFilterSwitch()), content);
    enable->setObjectName(QStringLiteral("emailFilterEnable"));
    inner->addWidget(enable);
    QLabel* subtitle = plainLabel(content, QStringLiteral("emailFilterSubtitle"), s.filterDialogSubtitle());
    subtitle->setWordWrap(true);
    subtitle->setProperty("emailHint", true);
    inner->addWidget(subtitle);
    auto* pickers = new QWidget(content);
    auto* grid = new QGridLayout(pickers);
    grid->setContentsMargins(0, 6, 0, 0);
    QLabel* columnLabel = plainLabel(pickers, QStringLiteral("emailFilterColumnLabel"), s.filterColumnLabel());
    QLabel* operatorLabel = plainLabel(pickers, QStringLiteral("emailFilterOperatorLabel"), s.filterOperatorLabel());
    columnLabel->setProperty("emailFieldLabel", true);
    operatorLabel->setProperty("emailFieldLabel", true);
    auto* columnCombo = new QComboBox(pickers);
    columnCombo->setObjectName(QStringLiteral("emailFilterColumn"));
    auto* operatorCombo = new QComboBox(pickers);
    operatorCombo->setObjectName(QStringLiteral("emailFilterOperator"));
    // The operator's enum value is stored with each entry as an int. The handler turns it back
    // into a RowFilterOperator, so neither the order of the entries nor their labels matter.
    for (const RowFilterOperator op : RowFilterOperator::values())
        operatorCombo->addItem(op.label(), int(RowFilterOperator::Value(op)));
    grid->addWidget(columnLabel, 0, 0);
    grid->addWidget(operatorLabel, 0, 1);
    grid->addWidget(columnCombo, 1, 0);
    grid->addWidget(operatorCombo, 1, 1);
    inner->addWidget(pickers);
    auto* valueBox = new QWidget(content);
    auto* valueColumn = new QVBoxLayout(valueBox);
    valueColumn->setContentsMargins(0, 6, 0, 0);
    QLabel* valueLabel = plainLabel(valueBox, QStringLiteral("emailFilterValueLabel"), s.filterValueLabel());
    valueLabel->setProperty("emailFieldLabel", true);
    valueColumn->addWidget(valueLabel);
    auto* value = new QLineEdit(valueBox);
    value->setObjectName(QStringLiteral("emailFilterValue"));
    value->setPlaceholderText(id ? QStringLiteral("Contoh: LUNAS, BELUM_BAYAR, > 100000")
                                 : QStringLiteral("Example: PAID, UNPAID, > 100000"));
    // The value comes from the controller, so text typed earlier is still there when the dialog
    // opens again or after an operator without a value was chosen in between.
    value->setText(m_filterValueController.text);
    valueColumn->addWidget(value);
    inner->addWidget(valueBox);
    column->addWidget(content);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* save = dialogButton(dialog, QStringLiteral("emailFilterSave"), s.saveAndApply());
    connect(save, &QPushButton::clicked, dialog, &QDialog::close);
    buttons->addWidget(save);
    column->addLayout(buttons);

    const auto current = [this] { return notifier().state().rowFilter; };
    connect(enable, &QCheckBox::toggled, this, [this, current](bool on) {
        notifier().setRowFilter(current().copyWith({.isEnabled = on}));
        refreshNow();
    });
    connect(columnCombo, &QComboBox::activated, this, [this, current, columnCombo](int index) {
        notifier().setRowFilter(current().copyWith({.column = columnCombo->itemText(index)}));
        refreshNow();
    });
    connect(operatorCombo, &QComboBox::activated, this, [this, current, operatorCombo](int index) {
        const auto op = RowFilterOperator(RowFilterOperator::Value(operatorCombo->itemData(index).toInt()));
        notifier().setRowFilter(current().copyWith({.operator_ = op}));
        refreshNow();
    });
    connect(value, &QLineEdit::textEdited, this, [this, current](const QString& text) {
        m_filterValueController.text = text;
        notifier().setRowFilter(current().copyWith({.targetValue = text}));
    });
    // The same pattern as the writeback refresh: state into widgets, with signals blocked. The
    // current items of the column box are collected first, because they decide whether it must be
    // filled again.
    m_refreshFilterDialog = [this, enable, pickers, columnCombo, operatorCombo, valueBox, value] {
        const EmailState& st = notifier().state();
        const RowFilterConfig& f = st.rowFilter;
        {
            const QSignalBlocker block(enable);
            enable->setChecked(f.isEnabled);
        }
        pickers->setVisible(f.isEnabled);
        QStringList items;
        for (int i = 0; i < columnCombo->count(); ++i)
            items.append(columnCombo->itemText(i));
        {
            const QSignalBlocker block(columnCombo);
            if (items != st.availableColumns) {
                columnCombo->clear();
                columnCombo->addItems(st.availableColumns);
            }
            // A filter column that the loaded data does not have gives -1, so no column appears
            // selected instead of a wrong one.
            columnCombo->setCurrentIndex(int(st.availableColumns.indexOf(f.column)));
        }
        {
            const QSignalBlocker block(operatorCombo);
            operatorCombo->setCurrentIndex(operatorCombo->findData(int(RowFilterOperator::Value(f.operator_))));
        }
        // The two emptiness tests compare with nothing, so the value field is hidden for them. Its
        // text is not cleared and comes back when another operator is chosen.
        valueBox->setVisible(f.isEnabled && f.operator_ != RowFilterOperator::isNotEmpty
                             && f.operator_ != RowFilterOperator::isEmpty);
        if (value->text() != m_filterValueController.text)
            value->setText(m_filterValueController.text);
    };
    m_refreshFilterDialog();
    dialog->setStyleSheet(styleSheet());
    dialog->open();
}

// Asks before the form is emptied. Cancel only closes and changes nothing; the work happens in the
// handler of the clear button.
void EmailScreen::_showResetConfirmationDialog()
{
    const AppStrings s = strings();
    const bool id = (s.language == AppLanguage::id);
    QDialog* dialog = makeDialog(this, QStringLiteral("emailResetDialog"), s.newTemplateTitle());
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(22, 18, 22, 18);
    column->addWidget(dialogTitle(dialog, s.newTemplateTitle()));
    QLabel* text = plainLabel(dialog, QStringLiteral("emailResetText"), s.newTemplateDesc());
    text->setWordWrap(true);
    column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = dialogButton(dialog, QStringLiteral("emailResetCancel"),
                                       id ? QStringLiteral("Batalkan") : QStringLiteral("Cancel"), false);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
    QPushButton* clear = dialogButton(dialog, QStringLiteral("emailResetConfirm"), s.clearButton());
    clear->setProperty("role", QStringLiteral("danger"));
    connect(clear, &QPushButton::clicked, this, [this, dialog, id] {
        // The order counts: the notifier is emptied first, then the controllers are loaded from
        // the emptied state. Syncing first would copy the old texts, and the fields would still
        // show them after the refresh.
        notifier().resetFormToBlank();
        _forceSyncControllersFromState(notifier().state());
        dialog->close();
        // The notice belongs to the screen and not to the dialog, which has just been closed and
        // is about to be destroyed.
        showNotice(this, id ? QStringLiteral("Formulir email telah dibersihkan.")
                            : QStringLiteral("Email form has been cleared."));
        refreshNow();
    });
    buttons->addWidget(cancel);
    buttons->addWidget(clear);
    column->addLayout(buttons);
    dialog->setStyleSheet(styleSheet());
    dialog->open();
}

// Asks for a name and then starts the saving coroutine. The suggested name is the active draft's
// title, else the trimmed subject, else a dated one, so the user can often just confirm.
void EmailScreen::_showSaveDraftDialog()
{
    const AppStrings s = strings();
    const bool id = (s.language == AppLanguage::id);
    const EmailState& st = notifier().state();
    QString defaultName;
    if (st.activeDraftTitle)
        defaultName = *st.activeDraftTitle;
    else if (!st.template_.subject.trimmed().isEmpty())
        defaultName = st.template_.subject.trimmed();
    else {
        // Takes the time from the clock in the scope's options, in milliseconds since the epoch,
        // and converts it to the local date. On 5 March the English suggestion is "Template Preset
        // 5/3": day first, no leading zeros.
        const QDate today = QDateTime::fromMSecsSinceEpoch(m_scope.options().clock()).date();
        defaultName = (id ? QStringLiteral("Preset Template ") : QStringLiteral("Template Preset "))
            + QString::number(today.day()) + QStringLiteral("/") + QString::number(today.month());
    }
    QDialog* dialog = makeDialog(this, QStringLiteral("emailSaveDraftDialog"), s.saveDraftTitle());
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(22, 18, 22, 18);
    column->setSpacing(10);
    column->addWidget(dialogTitle(dialog, QStringLiteral("🔖  ") + s.saveDraftTitle()));
    auto* content = new QWidget(dialog);
    content->setFixedWidth(440);
    auto* inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    QLabel* desc = plainLabel(content, QStringLiteral("emailSaveDraftDesc"), s.saveDraftDesc());
    desc->setWordWrap(true);
    desc->setProperty("emailHint", true);
    inner->addWidget(desc);
    QLabel* nameLabel = plainLabel(content, QStringLiteral("emailSaveDraftNameLabel"), s.draftNameLabel());
    nameLabel->setProperty("emailFieldLabel", true);
    inner->addWidget(nameLabel);
    auto* name = new QLineEdit(content);
    name->setObjectName(QStringLiteral("emailSaveDraftName"));
    name->setPlaceholderText(id ? QStringLiteral("Misal: Tagihan Bulanan Klien, Slip Gaji HRD")
                                : QStringLiteral("E.g., Monthly Client Invoice, HR Payroll Slip"));
    name->setText(defaultName);
    inner->addWidget(name);
    column->addWidget(content);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = dialogButton(dialog, QStringLiteral("emailSaveDraftCancel"),
                                       id ? QStringLiteral("Batalkan") : QStringLiteral("Cancel"), false);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
    QPushButton* save = dialogButton(dialog, QStringLiteral("emailSaveDraftSave"), QStringLiteral("💾  ") + s.saveThisPreset());
    // Saving goes on after the click has returned, and the dialog can be closed meanwhile. The
    // guard turns null then, so the coroutine does not close a dialog that no longer exists.
    QPointer<QDialog> guard(dialog);
    connect(save, &QPushButton::clicked, this, [this, guard, name, id] {
        // Spaces at the ends are dropped, and a name made only of spaces counts as empty. In that
        // case nothing is saved and the dialog stays open for another try.
        const QString title = name->text().trimmed();
        if (!title.isEmpty())
            _saveDraftNamed(title, guard, id);
    });
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    dialog->setStyleSheet(styleSheet());
    dialog->open();
    // Comes after open() so that the focus ends up in the name field of the visible dialog and
    // typing can start at once.
    name->setFocus();
}

// Lists the saved drafts with buttons to use or delete each. The frame is built once; the list
// inside is made by the stored refresh lambda, which runs now and again after a deletion.
void EmailScreen::_showDraftsManagerDialog()
{
    const AppStrings s = strings();
    const bool id = (s.language == AppLanguage::id);
    QDialog* dialog = makeDialog(this, QStringLiteral("emailDraftsDialog"), s.draftsManagerTitle());
    m_draftsDialog = dialog;
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(22, 18, 22, 18);
    column->setSpacing(10);
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(dialogTitle(dialog, QStringLiteral("📁  ") + s.draftsManagerTitle()), 1);
    QToolButton* close = iconButton(dialog, QStringLiteral("emailDraftsClose"), PageIcon::Close);
    connect(close, &QToolButton::clicked, dialog, &QDialog::close);
    titleRow->addWidget(close);
    column->addLayout(titleRow);
    auto* scroll = new QScrollArea(dialog);
    scroll->setFixedSize(600, 420);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(scroll);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* done = dialogButton(dialog, QStringLiteral("emailDraftsDone"),
                                     id ? QStringLiteral("Tutup") : QStringLiteral("Close"), false);
    connect(done, &QPushButton::clicked, dialog, &QDialog::close);
    buttons->addWidget(done);
    column->addLayout(buttons);

    QPointer<QDialog> guard(dialog);
    // Builds a whole new list from the state instead of changing single cards, so nothing has to
    // be matched between old and new. It captures the scroll area directly and may therefore run
    // only while the dialog exists; _deleteDraftById checks that first.
    m_refreshDraftsDialog = [this, scroll, guard, id] {
        const EmailState& st = notifier().state();
        const AppStrings s = strings();
        // Has no parent until the end, when the scroll area takes ownership. The old list stays in
        // place while the new one is being built.
        auto* list = new QWidget;
        list->setObjectName(QStringLiteral("emailDraftsList"));
        auto* cards = new QVBoxLayout(list);
        // The 8 pixels on the right keep the cards clear of the vertical scroll bar.
        cards->setContentsMargins(0, 0, 8, 0);
        cards->setSpacing(8);
        if (st.drafts.isEmpty()) {
            cards->addStretch(1);
            QLabel* icon = plainLabel(list, QStringLiteral("emailDraftsEmptyIcon"), QStringLiteral("🔖"));
            icon->setAlignment(Qt::AlignCenter);
            QFont f = icon->font();
            f.setPixelSize(40);
            icon->setFont(f);
            cards->addWidget(icon);
            QLabel* title = plainLabel(list, QStringLiteral("emailDraftsEmptyTitle"),
                                       id ? QStringLiteral("Belum ada preset tersimpan") : QStringLiteral("No presets saved yet"));
            title->setAlignment(Qt::AlignCenter);
            cards->addWidget(title);
            QLabel* hint = plainLabel(
                list, QStringLiteral("emailDraftsEmptyHint"),
                id ? QStringLiteral("Gunakan tombol \"Simpan Preset\" di menu template untuk menyimpan pengaturan favorit Anda.")
                   : QStringLiteral("Use \"Save Preset\" in template menu to save your favorite settings."));
            hint->setAlignment(Qt::AlignCenter);
            hint->setWordWrap(true);
            hint->setProperty("emailHint", true);
            cards->addWidget(hint);
            cards->addStretch(1);
        }
        for (const EmailDraftModel& draft : st.drafts) {
            // Both conditions are needed: without an active draft the optional is empty and must
            // not be read, and then no card is marked.
            const bool active = st.activeDraftId && *st.activeDraftId == draft.id;
            QFrame* cardFrame = card(list, QStringLiteral("emailDraftCard"));
            setPillState(cardFrame, active ? "accent" : "");
            auto* cardColumn = new QVBoxLayout(cardFrame);
            cardColumn->setContentsMargins(12, 10, 12, 10);
            auto* top = new QHBoxLayout;
            top->addWidget(plainLabel(cardFrame, QStringLiteral("emailDraftIcon"), active ? QStringLiteral("🔖") : QStringLiteral("⧉")));
            QLabel* title = plainLabel(cardFrame, QStringLiteral("emailDraftTitle"), draft.title);
            setPillState(title, active ? "accentText" : "");
            top->addWidget(title, 1);
            if (active) {
                QLabel* badge = plainLabel(cardFrame, QStringLiteral("emailDraftActiveBadge"),
                                           id ? QStringLiteral("Aktif") : QStringLiteral("Active"));
                badge->setProperty("emailBadge", true);
                top->addWidget(badge);
            }
            QToolButton* remove = iconButton(cardFrame, QStringLiteral("emailDraftDelete"), PageIcon::Delete);
            remove->setToolTip(s.deleteDraftButton());
            // The loop variable refers into the notifier's list, which changes when a draft is
            // deleted or saved. The click comes later, so the handler keeps its own copy of the
            // id.
            const QString draftId = draft.id;
            connect(remove, &QToolButton::clicked, this, [this, guard, draftId] { _deleteDraftById(draftId, guard); });
            top->addWidget(remove);
            cardColumn->addLayout(top);
            const QString subject = draft.template_.subject;
            QLabel* subjectLine = plainLabel(
                cardFrame, QStringLiteral("emailDraftSubject"),
                (id ? QStringLiteral("Subjek") : QStringLiteral("Subject")) + QStringLiteral(": ")
                    + (subject.isEmpty() ? (id ? QStringLiteral("(Tanpa Subjek)") : QStringLiteral("(No Subject)")) : subject));
            subjectLine->setProperty("emailHint", true);
            // An unwrapped label asks for the full width of its text as its minimum. The explicit
            // small minimum lets the layout squeeze it, so a long subject is cut off instead of
            // widening the card.
            subjectLine->setMinimumWidth(10);
            cardColumn->addWidget(subjectLine);
            auto* bottom = new QHBoxLayout;
            // The file name is optional and may also be present but empty; the badge is left out
            // in both cases.
            if (draft.selectedFileName && !draft.selectedFileName->isEmpty()) {
                QLabel* tag = plainLabel(cardFrame, QStringLiteral("emailDraftFile"), QStringLiteral("📄 ") + *draft.selectedFileName);
                tag->setProperty("emailBadge", true);
                bottom->addWidget(tag);
            }
            bottom->addStretch(1);
            QPushButton* use = dialogButton(cardFrame, QStringLiteral("emailDraftUse"), QStringLiteral("▶  ") + s.loadDraftButton());
            // A full copy, because the handler passes the whole draft on and the list it came from
            // may have been replaced by the time of the click.
            const EmailDraftModel copy = draft;
            connect(use, &QPushButton::clicked, this, [this, guard, copy, id] { _useDraft(copy, guard, id); });
            // Applying a draft would change the template and settings under a running send, so the
            // button is off during one. The test is made when the card is built; only a rebuilt
            // list shows a later change.
            use->setEnabled(!(st.isSendRunActive || st.progress.isRunning));
            bottom->addWidget(use);
            cardColumn->addLayout(bottom);
            cards->addWidget(cardFrame);
        }
        cards->addStretch(1);
        // takeWidget hands the old list back to the caller, who must delete it. On the first run
        // there is none, and deleting null does nothing. Cards and buttons of the old list go with
        // it, so no pointer to them may be kept.
        delete scroll->takeWidget();
        scroll->setWidget(list);
    };
    m_refreshDraftsDialog();
    dialog->setStyleSheet(styleSheet());
    dialog->open();
}

// Parameters are copied into the coroutine: the button that started it may be
// gone when it resumes.
QCoro::Task<void> EmailScreen::_saveDraftNamed(QString title, QPointer<QDialog> dialog, bool id)
{
    // The screen may be destroyed while the save is waiting, and this would then dangle. After the
    // co_await the code goes through this guard and touches the screen only if it is still there
    // and visible.
    QPointer<EmailScreen> self(this);
    EmailNotifier& n = notifier();
    co_await n.saveCurrentDraft(title);
    if (dialog)
        dialog->close();
    if (self && self->isVisible())
        showNotice(self, QStringLiteral("Preset \"") + title + QStringLiteral("\" ")
                             + (id ? QStringLiteral("berhasil disimpan!") : QStringLiteral("successfully saved!")));
}

// Applies a draft, then brings the screen into line with it. The steps after the wait keep an
// order: check the screen, load the controllers, close the dialog, report, refresh.
QCoro::Task<void> EmailScreen::_useDraft(EmailDraftModel draft, QPointer<QDialog> dialog, bool id)
{
    QPointer<EmailScreen> self(this);
    EmailNotifier& n = notifier();
    co_await n.applyDraft(draft);
    // Everything below uses members of the screen, so this check has to come directly after the
    // wait.
    if (!self)
        co_return;
    // Applying the draft changed the notifier but not the controllers. They are loaded before the
    // refresh, which would otherwise put the previous texts back into the fields.
    _forceSyncControllersFromState(n.state());
    if (dialog)
        dialog->close();
    if (isVisible())
        showNotice(this, QStringLiteral("Template \"") + draft.title + QStringLiteral("\" ")
                             + (id ? QStringLiteral("berhasil diterapkan!") : QStringLiteral("applied successfully!")));
    // Done even when the screen is hidden; only the notice depends on visibility, so the new
    // values are in place when the user returns.
    refreshNow();
}

// Deletes a draft and rebuilds the list while the dialog stays open for further deletions. The id
// is taken by value because the card that supplied it disappears in the rebuild.
QCoro::Task<void> EmailScreen::_deleteDraftById(QString draftId, QPointer<QDialog> dialog)
{
    QPointer<EmailScreen> self(this);
    EmailNotifier& n = notifier();
    co_await n.deleteDraft(draftId);
    // The screen is checked first because the lambda is its member. The dialog must be alive as
    // well, since the stored lambda holds a raw pointer to its scroll area and outlives the
    // dialog. The last test covers a lambda that is not set.
    if (self && dialog && m_refreshDraftsDialog)
        m_refreshDraftsDialog();
}

} // namespace vorda
