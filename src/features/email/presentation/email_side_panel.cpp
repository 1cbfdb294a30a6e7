// The live preview and the delivery log of the side panel.
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/localization/app_strings.h"
#include "core/utils/file_dialogs.h"
#include "core/widgets/mnemonic_text.h"
#include "core/widgets/page_style.h"
#include "features/email/presentation/email_screen.h"
#include "features/email/presentation/email_screen_parts.h"
#include "features/email/providers/email_provider.h"
#include "features/email/services/email_service.h"
#include "features/email/widgets/delivery_log_model.h"
#include "features/email/widgets/html_email_renderer.h"

namespace vorda {

using namespace email_ui;

namespace {

// One header line of the preview: the label in a 55 px column, then the value.
QWidget* previewRow(QWidget* parent, QLabel*& label, QLabel*& value, const QString& name)
{
    // The two label pointers are filled through references so that the caller can keep them as
    // members. The returned row is what gets hidden when label and value have to disappear
    // together.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    label = plainLabel(row, name + QStringLiteral("Label"));
    label->setFixedWidth(55);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setProperty("emailPreviewLabel", true);
    value = plainLabel(row, name + QStringLiteral("Value"));
    value->setWordWrap(true);
    value->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setProperty("emailPreviewValue", true);
    layout->addWidget(label);
    layout->addWidget(value, 1);
    return row;
}

// Takes the part after the last separator of either kind, because a path typed in a sheet may use
// both. For C:\data\a.pdf the last separator is at 7, so the result is a.pdf. Without a separator
// cut is -1 and mid(0) returns the whole text.
QString baseName(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

} // namespace

// Creates both pages of the preview and leaves nearly all texts empty; _refreshLivePreview fills
// them from the state, so a language change needs no rebuild. The stack has no parent yet, so the
// caller has to put the returned widget into a layout or a parent.
QWidget* EmailScreen::_buildLivePreviewTab()
{
    m_previewStack = new QStackedWidget;
    m_previewStack->setObjectName(QStringLiteral("emailLivePreview"));

    auto* empty = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty);
    emptyColumn->addStretch(1);
    m_emptyIcon = new QLabel(empty);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyIcon);
    m_emptyTitle = plainLabel(empty, QStringLiteral("emailEmptyTitle"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyTitle);
    m_emptySubtitle = plainLabel(empty, QStringLiteral("emailEmptySubtitle"));
    m_emptySubtitle->setAlignment(Qt::AlignCenter);
    m_emptySubtitle->setWordWrap(true);
    m_emptySubtitle->setProperty("emailHint", true);
    emptyColumn->addWidget(m_emptySubtitle);
    emptyColumn->addStretch(1);
    // The order of the two addWidget calls on the stack matters: this page gets index 0, which
    // _refreshLivePreview selects when there are no recipients.
    m_previewStack->addWidget(empty);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("emailPreviewContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto* nav = new QFrame(content);
    nav->setObjectName(QStringLiteral("emailPreviewNav"));
    auto* navRow = new QHBoxLayout(nav);
    navRow->setContentsMargins(6, 4, 6, 4);
    const auto navButton = [&](const QString& name, const QString& glyph) {
        auto* button = new QToolButton(nav);
        button->setObjectName(name);
        button->setText(glyph);
        button->setAutoRaise(true);
        return button;
    };
    m_firstButton = navButton(QStringLiteral("emailPreviewFirst"), QStringLiteral("⏮"));
    m_prevButton = navButton(QStringLiteral("emailPreviewPrev"), QStringLiteral("◀"));
    m_nextButton = navButton(QStringLiteral("emailPreviewNext"), QStringLiteral("▶"));
    m_lastButton = navButton(QStringLiteral("emailPreviewLast"), QStringLiteral("⏭"));
    m_recipientCounter = plainLabel(nav, QStringLiteral("emailPreviewCounter"));
    m_recipientCounter->setAlignment(Qt::AlignCenter);
    navRow->addWidget(m_firstButton);
    navRow->addWidget(m_prevButton);
    navRow->addWidget(m_recipientCounter, 1);
    navRow->addWidget(m_nextButton);
    navRow->addWidget(m_lastButton);
    // The index the preview really shows, with the same clamp as _refreshLivePreview. If the state
    // holds 9 but only 4 recipients exist, row 3 is on screen and Previous has to lead to 2;
    // counting from 9 would give 8, which is clamped back to 3. The inner max keeps the upper
    // bound at 0 for an empty list, since std::clamp needs a valid range.
    const auto shownIndex = [this] {
        const EmailState& st = notifier().state();
        return std::clamp(st.previewRowIndex, 0, std::max(0, int(st.recipients.size()) - 1));
    };
    connect(m_firstButton, &QToolButton::clicked, this, [this] { notifier().setPreviewRowIndex(0); });
    connect(m_prevButton, &QToolButton::clicked, this,
            [this, shownIndex] { notifier().setPreviewRowIndex(shownIndex() - 1); });
    // Going past the end needs no check here, because setPreviewRowIndex clamps the index.
    connect(m_nextButton, &QToolButton::clicked, this,
            [this, shownIndex] { notifier().setPreviewRowIndex(shownIndex() + 1); });
    // The size is read at the click, not when the button is built, as the list changes with each
    // source and filter.
    connect(m_lastButton, &QToolButton::clicked, this,
            [this] { notifier().setPreviewRowIndex(int(notifier().state().recipients.size()) - 1); });
    column->addWidget(nav);

    m_skipBox = new QFrame(content);
    m_skipBox->setObjectName(QStringLiteral("emailSkipBox"));
    auto* skipRow = new QHBoxLayout(m_skipBox);
    skipRow->setContentsMargins(10, 8, 10, 8);
    skipRow->addWidget(plainLabel(m_skipBox, QStringLiteral("emailSkipIcon"), QStringLiteral("⚠")));
    m_skipText = plainLabel(m_skipBox, QStringLiteral("emailSkipText"));
    m_skipText->setWordWrap(true);
    skipRow->addWidget(m_skipText, 1);
    column->addWidget(m_skipBox);

    auto* message = new QFrame(content);
    message->setObjectName(QStringLiteral("emailMessageCard"));
    auto* messageColumn = new QVBoxLayout(message);
    messageColumn->setContentsMargins(0, 0, 0, 0);
    messageColumn->setSpacing(0);
    auto* band = new QFrame(message);
    band->setObjectName(QStringLiteral("emailMessageHeader"));
    auto* bandColumn = new QVBoxLayout(band);
    bandColumn->setContentsMargins(12, 10, 12, 10);
    bandColumn->setSpacing(4);
    bandColumn->addWidget(previewRow(band, m_fromLabel, m_fromValue, QStringLiteral("emailPreviewFrom")));
    bandColumn->addWidget(previewRow(band, m_toLabel, m_toValue, QStringLiteral("emailPreviewTo")));
    // These two captions never change with the language, so local pointers are enough. The other
    // captions are members because each refresh sets them again.
    QLabel* ccLabel = nullptr;
    QLabel* bccLabel = nullptr;
    // Both rows are kept as members, so that a refresh can hide the whole line when a recipient
    // has no CC or BCC.
    m_ccRow = previewRow(band, ccLabel, m_ccValue, QStringLiteral("emailPreviewCc"));
    ccLabel->setText(QStringLiteral("CC:"));
    m_bccRow = previewRow(band, bccLabel, m_bccValue, QStringLiteral("emailPreviewBcc"));
    bccLabel->setText(QStringLiteral("BCC:"));
    bandColumn->addWidget(m_ccRow);
    bandColumn->addWidget(m_bccRow);
    bandColumn->addWidget(previewRow(band, m_subjectPreviewLabel, m_subjectValue, QStringLiteral("emailPreviewSubject")));
    messageColumn->addWidget(band);
    auto* bodyBox = new QWidget(message);
    auto* bodyColumn = new QVBoxLayout(bodyBox);
    bodyColumn->setContentsMargins(14, 14, 14, 14);
    // Three widgets share the place of the body: a hint for an empty message, plain text and HTML.
    // _refreshLivePreview makes exactly one of them visible.
    m_previewBodyEmpty = plainLabel(bodyBox, QStringLiteral("emailPreviewBodyEmpty"));
    m_previewBodyEmpty->setProperty("emailHint", true);
    m_previewBodyPlain = plainLabel(bodyBox, QStringLiteral("emailPreviewBodyPlain"));
    m_previewBodyPlain->setWordWrap(true);
    m_previewBodyPlain->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_previewBodyHtml = new HtmlEmailView(bodyBox);
    m_previewBodyHtml->setObjectName(QStringLiteral("emailPreviewBodyHtml"));
    bodyColumn->addWidget(m_previewBodyEmpty);
    bodyColumn->addWidget(m_previewBodyPlain);
    bodyColumn->addWidget(m_previewBodyHtml);
    messageColumn->addWidget(bodyBox);
    m_attachmentBand = new QFrame(message);
    m_attachmentBand->setObjectName(QStringLiteral("emailAttachmentBand"));
    auto* attachRow = new QHBoxLayout(m_attachmentBand);
    attachRow->setContentsMargins(12, 8, 12, 8);
    m_attachmentBandText = plainLabel(m_attachmentBand, QStringLiteral("emailAttachmentBandText"));
    attachRow->addWidget(m_attachmentBandText, 1);
    messageColumn->addWidget(m_attachmentBand);
    column->addWidget(message);
    column->addStretch(1);
    // The scroll area takes ownership of the content, which had no parent until now.
    scroll->setWidget(content);
    // Becomes index 1, the page for a non-empty recipient list.
    m_previewStack->addWidget(scroll);
    return m_previewStack;
}

// Builds the search field, the report menu, the box for the saved status file and the log list. As
// in the preview, the translated texts come later, from _refreshLogs.
QWidget* EmailScreen::_buildLogsTab()
{
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("emailLogsTab"));
    auto* column = new QVBoxLayout(tab);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* top = new QWidget(tab);
    auto* topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(10, 10, 10, 10);
    auto* searchRow = new QHBoxLayout;
    m_logSearch = new QLineEdit(top);
    m_logSearch->setObjectName(QStringLiteral("emailLogSearch"));
    m_logSearch->setClearButtonEnabled(true);
    m_logSearch->addAction(pageIcon(PageIcon::Search, QColor(0x75, 0x75, 0x75)), QLineEdit::LeadingPosition);
    // The query is view state and stays out of EmailState; _refreshLogs passes it to the model
    // together with the recipients.
    connect(m_logSearch, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_logSearchQuery = text;
        refreshNow();
    });
    searchRow->addWidget(m_logSearch, 1);
    m_reportButton = new QToolButton(top);
    m_reportButton->setObjectName(QStringLiteral("emailReportButton"));
    m_reportButton->setText(QStringLiteral("⭳"));
    // The button has no action of its own, so a click opens the menu at once.
    m_reportButton->setPopupMode(QToolButton::InstantPopup);
    auto* reportMenu = new QMenu(m_reportButton);
    reportMenu->setObjectName(QStringLiteral("emailReportMenu"));
    // The order is fixed: _refreshLogs labels the first action as Excel and the second as CSV by
    // position. The handler below goes by the data tag instead, so it does not depend on the
    // translated text.
    QAction* excel = reportMenu->addAction(QString());
    excel->setData(QStringLiteral("excel"));
    QAction* csv = reportMenu->addAction(QString());
    csv->setData(QStringLiteral("csv"));
    // The returned task is dropped on purpose: a QCoro task starts at the call and runs on without
    // its handle.
    connect(reportMenu, &QMenu::triggered, this,
            [this](QAction* action) { _downloadReport(action->data().toString() == QLatin1String("excel")); });
    m_reportButton->setMenu(reportMenu);
    searchRow->addWidget(m_reportButton);
    topColumn->addLayout(searchRow);
    m_writebackBox = new QFrame(top);
    m_writebackBox->setObjectName(QStringLiteral("emailWritebackBox"));
    auto* boxRow = new QHBoxLayout(m_writebackBox);
    boxRow->setContentsMargins(10, 6, 6, 6);
    boxRow->addWidget(plainLabel(m_writebackBox, QStringLiteral("emailWritebackIcon"), QStringLiteral("✓")));
    m_writebackText = plainLabel(m_writebackBox, QStringLiteral("emailWritebackText"));
    // A label without word wrap asks for the width of its whole text as a minimum, so a long file
    // name would widen the panel. The small minimum lets it shrink, and _refreshLogs elides the
    // text to fit.
    m_writebackText->setMinimumWidth(10);
    boxRow->addWidget(m_writebackText, 1);
    m_writebackFolderButton = iconButton(m_writebackBox, QStringLiteral("emailWritebackFolder"), PageIcon::Folder);
    // The path is looked up at the click. It is empty until a status file has been written and is
    // cleared again when the next write starts.
    connect(m_writebackFolderButton, &QToolButton::clicked, this, [this] {
        const auto& path = notifier().state().writebackResultPath;
        if (path)
            FileDialogs::openFolderInExplorer(QFileInfo(*path).absolutePath());
    });
    boxRow->addWidget(m_writebackFolderButton);
    topColumn->addWidget(m_writebackBox);
    column->addWidget(top);

    // A view takes ownership of neither its model nor its delegate, so both get a parent: the
    // screen for the model, the list for the delegate.
    m_logModel = new DeliveryLogModel(this);
    m_logList = new QListView(tab);
    m_logList->setObjectName(QStringLiteral("emailLogList"));
    m_logList->setModel(m_logModel);
    m_logList->setItemDelegate(new DeliveryLogDelegate(m_logList));
    // Lets the view measure one row and use that size for the others, which keeps long logs quick.
    // The delegate therefore has to give every row the same size.
    m_logList->setUniformItemSizes(true);
    m_logList->setFrameShape(QFrame::NoFrame);
    m_logList->setSelectionMode(QAbstractItemView::NoSelection);
    column->addWidget(m_logList, 1);
    // Has the same stretch as the list, because the two take turns in the same space.
    m_noLogs = plainLabel(tab, QStringLiteral("emailNoLogs"));
    m_noLogs->setAlignment(Qt::AlignCenter);
    m_noLogs->setProperty("emailHint", true);
    column->addWidget(m_noLogs, 1);
    return tab;
}

// Shows one recipient the way the message would look for that row: the templates are rendered with
// the row's own data. It only reads the state; an index out of range is clamped for display and
// not written back.
void EmailScreen::_refreshLivePreview(const EmailState& st, const AppStrings& s)
{
    const bool id = (s.language == AppLanguage::id);
    const PageColors c = pageColors();
    if (st.recipients.isEmpty()) {
        // The early return also protects the code below, where an empty list would give the clamp
        // an upper bound of -1 and leave no item to read.
        m_previewStack->setCurrentIndex(0);
        QColor muted = c.mutedText;
        muted.setAlphaF(0.5f);
        m_emptyIcon->setPixmap(pageIconPixmap(PageIcon::Email, muted, 48, devicePixelRatioF()));
        m_emptyTitle->setText(s.emptyRecipientsTitle());
        m_emptySubtitle->setText(s.emptyRecipientsSubtitle());
        return;
    }
    m_previewStack->setCurrentIndex(1);
    const int count = int(st.recipients.size());
    const int index = std::clamp(st.previewRowIndex, 0, count - 1);
    const EmailRecipientItem& item = st.recipients[index];
    // The index counts from 0. With 5 recipients, index 0 disables First and Previous, index 4
    // disables Next and Last, and a single recipient disables all four.
    m_firstButton->setEnabled(index >= 1);
    m_prevButton->setEnabled(index >= 1);
    m_nextButton->setEnabled(index < count - 1);
    m_lastButton->setEnabled(index < count - 1);
    // People count from 1, so index 0 of 5 is passed on as 1 and 5.
    m_recipientCounter->setText(s.recipientCount(index + 1, count));

    m_skipBox->setVisible(item.status == EmailSendStatus::skipped);
    // The reason stored with the item wins, for example an empty address or the filter text from
    // _buildRecipients. The general sentence is for a skipped item that carries no reason.
    if (item.status == EmailSendStatus::skipped)
        m_skipText->setText(item.errorMessage ? *item.errorMessage
                            : id              ? QStringLiteral("Dilewati (Tidak memenuhi syarat filter baris)")
                                              : QStringLiteral("Skipped (Does not match row filter)"));

    const EmailTemplate& t = st.template_;
    m_fromLabel->setText(s.fromLabel());
    // The address decides: a sender name without an address still shows the hint to the SMTP
    // settings.
    m_fromValue->setText(!st.smtpConfig.senderEmail.isEmpty()
                             ? st.smtpConfig.senderName + QStringLiteral(" <") + st.smtpConfig.senderEmail
                                   + QStringLiteral(">")
                         : id ? QStringLiteral("(Atur di Setting SMTP)")
                              : QStringLiteral("(Configure in SMTP Settings)"));
    m_toLabel->setText(s.toLabel());
    m_toValue->setText(item.email);
    // CC and BCC may contain placeholders, so the same template can be empty for one row and
    // filled for the next. The visibility follows the rendered text, not the template.
    const QString cc = EmailService::renderTemplate(t.cc, item.rowData);
    const QString bcc = EmailService::renderTemplate(t.bcc, item.rowData);
    m_ccRow->setVisible(!cc.isEmpty());
    m_ccValue->setText(cc);
    m_bccRow->setVisible(!bcc.isEmpty());
    m_bccValue->setText(bcc);
    m_subjectPreviewLabel->setText(s.emailSubjectPreview());
    const QString subject = EmailService::renderTemplate(t.subject, item.rowData);
    // The placeholder is for display only and never enters the template.
    m_subjectValue->setText(subject.isEmpty() ? (id ? QStringLiteral("(Subjek Kosong)") : QStringLiteral("(Empty Subject)"))
                                              : subject);
    // isHtml selects the render function here and the widget below; the two choices have to agree.
    const QString body = t.isHtml ? EmailService::renderTemplateHtml(t.body, item.rowData)
                                  : EmailService::renderTemplate(t.body, item.rowData);
    m_previewBodyEmpty->setVisible(body.isEmpty());
    m_previewBodyEmpty->setText(id ? QStringLiteral("(Isi pesan masih kosong...)")
                                   : QStringLiteral("(Message body is empty...)"));
    m_previewBodyHtml->setVisible(!body.isEmpty() && t.isHtml);
    m_previewBodyPlain->setVisible(!body.isEmpty() && !t.isHtml);
    // An empty HTML body takes the else branch too, which clears the plain label while it is
    // hidden.
    if (!body.isEmpty() && t.isHtml)
        m_previewBodyHtml->setBody(
            HtmlEmailRenderer(body, EmailTextStyle{.fontSize = 13, .lineHeight = 1.55, .color = c.text}));
    else
        m_previewBodyPlain->setText(body);

    // An empty text means no band at all, which happens only without dynamic attachments and
    // without fixed paths. The state string picks the colours of the band: found, missing or
    // static.
    QString bandText;
    const char* bandState = "";
    if (t.useDynamicAttachment) {
        // Without a chosen source the check gets an empty path.
        const QList<EmailService::AttachmentCheck> checks = EmailService::checkAttachments(
            item.rowData, t, st.selectedSource ? st.selectedSource->filePath : QString());
        // One found file is enough for the found state and the paper clip, while the marks below
        // tell the files apart. With a.pdf present and b.pdf absent the text reads: a.pdf
        // (Exists), b.pdf (File Not Found). No checks at all leave this false, so the band counts
        // as missing.
        bool found = false;
        for (const auto& check : checks)
            found = found || check.found();
        if (checks.isEmpty()) {
            bandText = id ? QStringLiteral("Lampiran: Tidak ditemukan") : QStringLiteral("Attachments: None found");
        } else {
            // Each file with its own mark: one found file must not vouch for a missing one.
            QStringList names;
            for (const auto& check : checks) {
                QString mark;
                if (check.found())
                    mark = id ? QStringLiteral("Ada") : QStringLiteral("Exists");
                else if (check.problem == EmailService::AttachmentProblem::missing)
                    mark = id ? QStringLiteral("Berkas Tidak Ditemukan") : QStringLiteral("File Not Found");
                else
                    mark = EmailService::attachmentProblemText(check.problem, id);
                names.append(baseName(check.path) + QStringLiteral(" (") + mark + QStringLiteral(")"));
            }
            bandText = (id ? QStringLiteral("Lampiran :") : QStringLiteral("Attachments :")) + QStringLiteral(" ")
                + names.join(QStringLiteral(", "));
        }
        bandState = found ? "found" : "missing";
        bandText = (found ? QStringLiteral("📎 ") : QStringLiteral("⚠ ")) + bandText;
    } else if (!t.attachmentPaths.isEmpty()) {
        QStringList names;
        for (const QString& path : t.attachmentPaths)
            names.append(baseName(path));
        // Fixed attachments are listed without looking at the disk. Two of them give the caption,
        // then (2): a.pdf, b.pdf.
        bandText = QStringLiteral("📎 ") + s.attachmentsPreview() + QStringLiteral(" (")
            + QString::number(t.attachmentPaths.size()) + QStringLiteral("): ") + names.join(QStringLiteral(", "));
        bandState = "static";
    }
    m_attachmentBand->setVisible(!bandText.isEmpty());
    // Frame and label are separate widgets with their own style rules, so each needs the property.
    // This comes before the text is measured, because a re-polish can change the font.
    setPillState(m_attachmentBand, bandState);
    setPillState(m_attachmentBandText, bandState);
    // The band may have no real width yet when it is filled before its first layout, hence the
    // floor of 120 px. The tooltip keeps the full text.
    m_attachmentBandText->setText(QFontMetrics(m_attachmentBandText->font())
                                      .elidedText(bandText, Qt::ElideRight, std::max(120, m_attachmentBand->width() - 30)));
    m_attachmentBandText->setToolTip(bandText);
}

// Brings the log tab in line with the state and the language. The translated texts are set on each
// call, so a new language shows without building the tab again.
void EmailScreen::_refreshLogs(const EmailState& st, const AppStrings& s)
{
    m_logSearch->setPlaceholderText(s.searchRecipientHint());
    m_reportButton->setToolTip(s.downloadReportTooltip());
    // Positions 0 and 1 follow the order in which _buildLogsTab added the actions.
    const QList<QAction*> actions = m_reportButton->menu()->actions();
    actions[0]->setText(mnemonicSafe(s.downloadReportExcel()));
    actions[1]->setText(mnemonicSafe(s.downloadReportCsv()));
    m_writebackBox->setVisible(st.writebackResultPath.has_value());
    if (st.writebackResultPath) {
        const QString text = s.statusExcelSaved(QFileInfo(*st.writebackResultPath).fileName());
        // Measured against the current width with a floor of 100 px, for the time before the first
        // layout; the tooltip holds the text uncut.
        m_writebackText->setText(
            QFontMetrics(m_writebackText->font()).elidedText(text, Qt::ElideRight, std::max(100, m_writebackText->width())));
        m_writebackText->setToolTip(text);
        m_writebackFolderButton->setToolTip(s.openFolder());
    }
    // The cast holds because _buildLogsTab installs exactly this delegate type. It needs the
    // strings as well, since it paints texts of its own.
    auto* delegate = static_cast<DeliveryLogDelegate*>(m_logList->itemDelegate());
    delegate->setStrings(s);
    // The model has to be filled before its rows are counted, as the count decides whether the
    // list or the hint is visible.
    m_logModel->setRecipients(st.recipients, m_logSearchQuery, s);
    const bool empty = m_logModel->rowCount() == 0;
    m_logList->setVisible(!empty);
    m_noLogs->setVisible(empty);
    m_noLogs->setText(s.noDeliveryLogs());
}

// Lets the notifier ask for a path and write the report, then offers to open the folder. The parts
// after the wait have to allow for a screen that was closed in the meantime.
QCoro::Task<void> EmailScreen::_downloadReport(bool excel)
{
    // Turns null when the screen is destroyed while the file dialog or the export is still busy.
    QPointer<EmailScreen> self(this);
    EmailNotifier& n = notifier();
    std::optional<QString> path;
    try {
        path = co_await n.exportDeliveryReport(excel);
    } catch (...) {
        path.reset();
    }
    // An empty path stands for no recipients, a cancelled dialog or a failed export; in each case
    // no notice appears. The check on self comes before strings(), which needs a living screen.
    if (!self || !path)
        co_return;
    const AppStrings s = strings();
    const bool id = (s.language == AppLanguage::id);
    const QString kind = excel ? QStringLiteral("Excel") : QStringLiteral("CSV");
    const QString text = id ? QStringLiteral("Laporan ") + kind + QStringLiteral(" berhasil disimpan: ") + QFileInfo(*path).fileName()
                            : QStringLiteral("Report ") + kind + QStringLiteral(" successfully saved: ")
            + QFileInfo(*path).fileName();
    // Captured by value below, because the notice and its button outlive this coroutine and its
    // path.
    const QString folder = QFileInfo(*path).absolutePath();
    showActionNotice(this, text, id ? QStringLiteral("Buka Folder") : QStringLiteral("Open Folder"),
                     [folder] { FileDialogs::openFolderInExplorer(folder); });
}

} // namespace vorda
