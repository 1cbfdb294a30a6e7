// The message composer and its settings toolbar.
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/localization/app_strings.h"
#include "core/theme/app_theme.h"
#include "core/utils/file_dialogs.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/mnemonic_text.h"
#include "core/widgets/page_style.h"
#include "features/email/presentation/email_screen.h"
#include "features/email/presentation/email_screen_parts.h"
#include "features/email/providers/email_provider.h"
#include "features/email/widgets/html_email_renderer.h"
#include "features/email/widgets/tracked_text_field.h"

namespace vorda {

using namespace email_ui;

const QString EmailScreen::placeholderLink = QStringLiteral("https://www.example.com");

// Lists the HTML snippets behind the format bar in button order. The glyph list in _buildComposer
// and the tooltip list in _refreshComposer are matched to it by position alone, twelve entries
// each. Adding or moving a snippet means changing all three; a shorter list there would be indexed
// past its end.
QList<EmailScreen::FormatSnippet> EmailScreen::formatSnippets()
{
    const QString lf = QStringLiteral("\n");
    // The quotes are part of the value, so the snippets below can append it directly after href=
    // and still produce a complete attribute.
    const QString link = QStringLiteral("\"") + placeholderLink + QStringLiteral("\"");
    // Each entry holds the button's object name, the text put before the selection and the text
    // put after it. With "abc" selected, the bold entry gives "<b>abc</b>". An entry with an empty
    // third part is complete in itself, such as the table or the line break; the selected text is
    // kept and ends up behind it.
    return {
        {QStringLiteral("formatBold"), QStringLiteral("<b>"), QStringLiteral("</b>")},
        {QStringLiteral("formatItalic"), QStringLiteral("<i>"), QStringLiteral("</i>")},
        {QStringLiteral("formatUnderline"), QStringLiteral("<u>"), QStringLiteral("</u>")},
        {QStringLiteral("formatHeading"), QStringLiteral("<h2>"), QStringLiteral("</h2>") + lf},
        {QStringLiteral("formatList"), QStringLiteral("<ul>") + lf + QStringLiteral("  <li>"),
         QStringLiteral("</li>") + lf + QStringLiteral("</ul>") + lf},
        {QStringLiteral("formatNumbered"), QStringLiteral("<ol>") + lf + QStringLiteral("  <li>"),
         QStringLiteral("</li>") + lf + QStringLiteral("</ol>") + lf},
        {QStringLiteral("formatLink"), QStringLiteral("<a href=") + link + QStringLiteral(">"), QStringLiteral("</a>")},
        {QStringLiteral("formatTable"),
         QStringLiteral("<table border=\"1\" cellpadding=\"8\" style=\"border-collapse: collapse; width: 100%; "
                        "border: 1px solid #ddd; margin: 8px 0;\">")
             + lf
             + QStringLiteral("  <tr style=\"background-color: #f8f9fa;\"><th>Kolom 1</th><th>Kolom 2</th></tr>") + lf
             + QStringLiteral("  <tr><td>Nilai 1</td><td>Nilai 2</td></tr>") + lf + QStringLiteral("</table>") + lf,
         QString()},
        {QStringLiteral("formatBox"),
         QStringLiteral("<div style=\"background-color: #f0f7ff; border-left: 4px solid #0066cc; padding: 12px; "
                        "margin: 8px 0; border-radius: 4px;\">")
             + lf + QStringLiteral("  <b>Info:</b> "),
         lf + QStringLiteral("</div>") + lf},
        {QStringLiteral("formatButton"),
         QStringLiteral("<p style=\"text-align: center; margin: 16px 0;\"><a href=") + link
             + QStringLiteral(" style=\"background-color: #107c41; color: white; padding: 10px 20px; text-decoration: "
                              "none; border-radius: 6px; font-weight: bold; display: inline-block;\">"),
         QStringLiteral("</a></p>") + lf},
        {QStringLiteral("formatBreak"), QStringLiteral("<br/>") + lf, QString()},
        {QStringLiteral("formatRule"),
         QStringLiteral("<hr style=\"border: none; border-top: 1px solid #ddd; margin: 12px 0;\"/>") + lf, QString()},
    };
}

// Returns the HTML body for one starter key. The keys must equal the ones _buildComposer gives to
// the starter menu: an unknown key leaves the list empty and yields an empty text, which
// _applyStarterTemplate would then write over the body. Names in braces, such as {Nama}, stand for
// column names, so a sheet needs columns with these names for them to be filled.
QString EmailScreen::starterTemplateText(const QString& key)
{
    QStringList lines;
    if (key == QLatin1String("formal")) {
        lines = {
            QStringLiteral("<p>Kepada Yth. <b>{Nama}</b>,</p>"),
            QString(),
            QStringLiteral("<p>Bersama email ini kami informasikan mengenai <b>{Keterangan}</b> untuk periode "
                           "<b>{Bulan}</b>.</p>"),
            QString(),
            QStringLiteral("<div style=\"background-color: #f0f7ff; border-left: 4px solid #0066cc; padding: 12px; "
                           "margin: 12px 0; border-radius: 4px;\">"),
            QStringLiteral("  <b>Ringkasan Informasi:</b><br/>"),
            QStringLiteral("  • Status: <b>{Status}</b><br/>"),
            QStringLiteral("  • Cabang / Unit: <b>{Cabang}</b>"),
            QStringLiteral("</div>"),
            QString(),
            QStringLiteral("<p>Apabila terdapat pertanyaan atau kendala, silakan menghubungi tim layanan kami.</p>"),
            QString(),
            QStringLiteral("<p>Hormat kami,<br/>"),
            QStringLiteral("<b>PT Arunika Sentosa</b><br/>"),
            QStringLiteral("<i>Departemen Administrasi</i></p>"),
        };
    } else if (key == QLatin1String("invoice")) {
        // Each list element becomes one line of the body. The link element is pieced together from
        // several literals and placeholderLink, but it stays a single element and therefore a
        // single line. "Rp " is fixed text, so the Total column should hold the amount alone.
        lines = {
            QStringLiteral("<p>Halo <b>{Nama}</b>,</p>"),
            QString(),
            QStringLiteral("<p>Terima kasih atas kepercayaan Anda. Berikut kami lampirkan rincian tagihan:</p>"),
            QString(),
            QStringLiteral("<table border=\"1\" cellpadding=\"8\" style=\"border-collapse: collapse; width: 100%; "
                           "margin: 12px 0; border: 1px solid #ddd;\">"),
            QStringLiteral("  <tr style=\"background-color: #f8f9fa;\">"),
            QStringLiteral("    <th style=\"text-align: left;\">Keterangan</th>"),
            QStringLiteral("    <th style=\"text-align: right;\">Jumlah / Keterangan</th>"),
            QStringLiteral("  </tr>"),
            QStringLiteral("  <tr>"),
            QStringLiteral("    <td>Nomor Referensi</td>"),
            QStringLiteral("    <td style=\"text-align: right;\"><b>{ID}</b></td>"),
            QStringLiteral("  </tr>"),
            QStringLiteral("  <tr>"),
            QStringLiteral("    <td>Total Tagihan</td>"),
            QStringLiteral("    <td style=\"text-align: right; color: #d9534f;\"><b>Rp {Total}</b></td>"),
            QStringLiteral("  </tr>"),
            QStringLiteral("  <tr>"),
            QStringLiteral("    <td>Jatuh Tempo</td>"),
            QStringLiteral("    <td style=\"text-align: right;\"><b>{Jatuh_Tempo}</b></td>"),
            QStringLiteral("  </tr>"),
            QStringLiteral("</table>"),
            QString(),
            QStringLiteral("<p style=\"text-align: center; margin: 20px 0;\">"),
            QStringLiteral("  <a href=\"") + placeholderLink
                + QStringLiteral("\" style=\"background-color: #107c41; color: white; padding: 10px 24px; "
                                 "text-decoration: none; border-radius: 6px; font-weight: bold; display: "
                                 "inline-block;\">Konfirmasi Pembayaran</a>"),
            QStringLiteral("</p>"),
            QString(),
            QStringLiteral("<p>Terima kasih,<br/><b>Finance & Accounting Department</b></p>"),
        };
    } else if (key == QLatin1String("announcement")) {
        lines = {
            QStringLiteral("<h2 style=\"color: #0078d4; margin-bottom: 8px;\">📢 Pengumuman Penting</h2>"),
            QStringLiteral("<hr style=\"border: none; border-top: 1px solid #e1dfdd; margin-bottom: 16px;\"/>"),
            QString(),
            QStringLiteral("<p>Halo rekan-rekan dan sahabat <b>{Nama}</b>,</p>"),
            QString(),
            QStringLiteral("<p>Kami ingin mengumumkan informasi terbaru mengenai kegiatan <b>{Kegiatan}</b> yang akan "
                           "diselenggarakan pada:</p>"),
            QString(),
            QStringLiteral("<div style=\"background-color: #fdf3e7; border-left: 4px solid #f38220; padding: 12px; "
                           "margin: 12px 0; border-radius: 4px;\">"),
            QStringLiteral("  📅 <b>Tanggal:</b> {Tanggal}<br/>"),
            QStringLiteral("  📍 <b>Lokasi / Platform:</b> {Lokasi}<br/>"),
            QStringLiteral("  ⏰ <b>Waktu:</b> {Waktu}"),
            QStringLiteral("</div>"),
            QString(),
            QStringLiteral("<p>Mohon kehadiran dan partisipasi rekan-rekan tepat waktu.</p>"),
            QString(),
            QStringLiteral("<p>Salam hangat,<br/>"),
            QStringLiteral("<b>Tim Manajemen & Panitia</b></p>"),
        };
    }
    // Empty elements become blank lines that keep the source readable in the editor. No line feed
    // follows the last element.
    return lines.join(QLatin1Char('\n'));
}

namespace {

// The dynamic property marks these labels as one group, independent of their object names, which
// differ from label to label.
QLabel* fieldLabel(QWidget* parent, const QString& name)
{
    QLabel* label = plainLabel(parent, name);
    label->setProperty("emailFieldLabel", true);
    return label;
}

// Creates one half of a two-way choice. The buttons are checkable but belong to no exclusive
// group, so a click flips just the clicked one; _refreshComposer then sets both from the current
// state. NoFocus leaves the keyboard focus, and with it the cursor, in the text field the user was
// working in.
QPushButton* segment(QWidget* parent, const QString& name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setCheckable(true);
    button->setProperty("emailSegment", true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Object names for one segmentedCard call. All four have the same type, so a swapped pair still
// compiles; keep the order card, title, first button, second button.
struct SegmentedCardNames {
    const char* card;
    const char* title;
    const char* first;
    const char* second;
};

// A card whose header row holds its title, a gap and two segment buttons;
// the caller puts the header into the column when its row is complete.
struct SegmentedCard {
    QFrame* card;
    QVBoxLayout* column;
    QHBoxLayout* header;
    QLabel* title;
    QPushButton* first;
    QPushButton* second;
};

// Shared by the body and attachments cards. The header comes back filled but not yet placed in the
// column, because the body card still appends its HTML label and switch. A caller that never adds
// the header leaves the title and buttons without a layout.
SegmentedCard segmentedCard(QWidget* content, int spacing, const SegmentedCardNames& names)
{
    SegmentedCard c{};
    c.card = card(content, QString::fromLatin1(names.card));
    c.column = new QVBoxLayout(c.card);
    c.column->setContentsMargins(14, 12, 14, 14);
    c.column->setSpacing(spacing);
    c.header = new QHBoxLayout;
    c.title = fieldLabel(c.card, QString::fromLatin1(names.title));
    c.header->addWidget(c.title);
    c.header->addStretch(1);
    c.first = segment(c.card, QString::fromLatin1(names.first));
    c.second = segment(c.card, QString::fromLatin1(names.second));
    c.header->addWidget(c.first);
    c.header->addWidget(c.second);
    return c;
}

} // namespace

// Creates the composer's widgets once, from top to bottom in the order they appear, and connects
// them. Most texts, the visibility and the checked states are left to _refreshComposer, which uses
// the members set here without null checks, so this has to run first. The returned widget has no
// parent; the caller must place it in one.
QWidget* EmailScreen::_buildComposer()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("emailComposer"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    // The toolbar is created without a parent; adding it to this layout hands it to content.
    column->addWidget(_buildTopLeftConfigToolbar());

    // Variable box
    QFrame* variables = card(content, QStringLiteral("emailVariableBox"));
    auto* varColumn = new QVBoxLayout(variables);
    varColumn->setContentsMargins(14, 12, 14, 12);
    varColumn->setSpacing(8);
    auto* varHeader = new QHBoxLayout;
    m_variableHeader = plainLabel(variables, QStringLiteral("emailVariableHeader"));
    m_variableHeader->setProperty("emailFieldLabel", true);
    varHeader->addWidget(m_variableHeader);
    varHeader->addStretch(1);
    // The order subject, body, cc, bcc is repeated in _refreshComposer, which labels the chips by
    // index and hides the last two together with the CC/BCC box.
    const QStringList targets = {QStringLiteral("subject"), QStringLiteral("body"), QStringLiteral("cc"),
                                 QStringLiteral("bcc")};
    for (const QString& target : targets) {
        QPushButton* chip = chipButton(variables, QStringLiteral("emailTarget_") + target, QString());
        chip->setCheckable(true);
        // The target is captured by value because the loop variable is gone by the time the chip
        // is clicked.
        connect(chip, &QPushButton::clicked, this, [this, target] {
            if (m_activeInsertTarget != target)
                _setActiveInsertTarget(target);
            // Needed even when the target stays the same: the click has already unchecked the
            // active chip, and the refresh checks it again.
            refreshNow();
        });
        m_targetChips.append(chip);
        varHeader->addWidget(chip);
    }
    varColumn->addLayout(varHeader);
    m_noColumnsHint = plainLabel(variables, QStringLiteral("emailNoColumnsHint"));
    m_noColumnsHint->setWordWrap(true);
    m_noColumnsHint->setProperty("emailHint", true);
    varColumn->addWidget(m_noColumnsHint);
    m_columnChipsBox = new QWidget(variables);
    m_columnChipsLayout = new FlowLayout(m_columnChipsBox, 6);
    varColumn->addWidget(m_columnChipsBox);
    column->addWidget(variables);

    // Subject
    m_subjectLabel = fieldLabel(content, QStringLiteral("emailSubjectLabel"));
    column->addWidget(m_subjectLabel);
    auto* subjectRow = new QHBoxLayout;
    m_subjectField = new TrackedLineEdit(content);
    m_subjectField->setObjectName(QStringLiteral("emailSubjectField"));
    // textEdited fires for typing but not for setText, so text set by code does not come back
    // through this connection. Code that changes a field itself, such as the placeholder
    // insertion, therefore has to call updateTemplate on its own.
    connect(m_subjectField, &QLineEdit::textEdited, this,
            [this](const QString& text) { notifier().updateTemplate({.subject = text}); });
    // Makes the last focused field the one that receives column placeholders. The call sets the
    // focus again, but the early return in _setActiveInsertTarget keeps that from going round in
    // circles.
    connect(m_subjectField, &TrackedLineEdit::focusGained, this, [this] { _setActiveInsertTarget(QStringLiteral("subject")); });
    subjectRow->addWidget(m_subjectField, 1);
    m_subjectInsertButton = new QToolButton(content);
    m_subjectInsertButton->setObjectName(QStringLiteral("emailSubjectInsert"));
    m_subjectInsertButton->setText(QStringLiteral("{ }"));
    m_subjectInsertButton->setPopupMode(QToolButton::InstantPopup);
    // The subject field keeps its focus and cursor when this button is pressed, so the chosen tag
    // lands where the user was typing.
    m_subjectInsertButton->setFocusPolicy(Qt::NoFocus);
    m_subjectInsertMenu = new QMenu(m_subjectInsertButton);
    m_subjectInsertMenu->setObjectName(QStringLiteral("emailSubjectInsertMenu"));
    m_subjectInsertButton->setMenu(m_subjectInsertMenu);
    subjectRow->addWidget(m_subjectInsertButton);
    column->addLayout(subjectRow);

    // CC / BCC
    auto* ccToggleRow = new QHBoxLayout;
    m_ccToggle = new QPushButton(content);
    m_ccToggle->setObjectName(QStringLiteral("emailCcToggle"));
    AppTheme::setRole(m_ccToggle, "text");
    connect(m_ccToggle, &QPushButton::clicked, this, [this] {
        // Whether the box is open belongs to the screen and not to the template, so no state
        // update follows and the refresh has to be asked for here. Closing the box keeps the
        // addresses; the badge beside the toggle shows that some are still set.
        m_showCcBcc = !m_showCcBcc;
        refreshNow();
    });
    ccToggleRow->addWidget(m_ccToggle);
    m_ccActiveBadge = plainLabel(content, QStringLiteral("emailCcActiveBadge"));
    m_ccActiveBadge->setProperty("emailBadge", true);
    ccToggleRow->addWidget(m_ccActiveBadge);
    ccToggleRow->addStretch(1);
    column->addLayout(ccToggleRow);
    m_ccBox = card(content, QStringLiteral("emailCcBox"));
    auto* ccGrid = new QGridLayout(m_ccBox);
    ccGrid->setContentsMargins(12, 10, 12, 10);
    m_ccLabel = fieldLabel(m_ccBox, QStringLiteral("emailCcLabel"));
    m_bccLabel = fieldLabel(m_ccBox, QStringLiteral("emailBccLabel"));
    m_ccField = new TrackedLineEdit(m_ccBox);
    m_ccField->setObjectName(QStringLiteral("emailCcField"));
    m_bccField = new TrackedLineEdit(m_ccBox);
    m_bccField->setObjectName(QStringLiteral("emailBccField"));
    connect(m_ccField, &QLineEdit::textEdited, this, [this](const QString& text) { notifier().updateTemplate({.cc = text}); });
    connect(m_bccField, &QLineEdit::textEdited, this,
            [this](const QString& text) { notifier().updateTemplate({.bcc = text}); });
    connect(m_ccField, &TrackedLineEdit::focusGained, this, [this] { _setActiveInsertTarget(QStringLiteral("cc")); });
    connect(m_bccField, &TrackedLineEdit::focusGained, this, [this] { _setActiveInsertTarget(QStringLiteral("bcc")); });
    ccGrid->addWidget(m_ccLabel, 0, 0);
    ccGrid->addWidget(m_bccLabel, 0, 1);
    ccGrid->addWidget(m_ccField, 1, 0);
    ccGrid->addWidget(m_bccField, 1, 1);
    column->addWidget(m_ccBox);

    // Body card
    const SegmentedCard body = segmentedCard(content, 8, {"emailBodyCard", "emailBodyLabel", "emailBodyEditorTab",
                                                           "emailBodyPreviewTab"});
    // Short names for the card's parts; the widgets belong to the card, and the struct merely
    // carries pointers to them.
    QFrame* bodyCard = body.card;
    auto* bodyColumn = body.column;
    auto* bodyHeader = body.header;
    m_bodyLabel = body.title;
    m_editorTabButton = body.first;
    m_previewTabButton = body.second;
    // Tab 0 is the editor and tab 1 the preview. The number lives in the screen alone, so the
    // handlers call refreshNow themselves to swap the visible parts and correct the checked
    // buttons.
    connect(m_editorTabButton, &QPushButton::clicked, this, [this] {
        m_bodyEditorTab = 0;
        refreshNow();
    });
    connect(m_previewTabButton, &QPushButton::clicked, this, [this] {
        m_bodyEditorTab = 1;
        refreshNow();
    });
    bodyHeader->addSpacing(12);
    m_formatHtmlLabel = plainLabel(bodyCard, QStringLiteral("emailFormatHtmlLabel"), QStringLiteral("Format HTML"));
    bodyHeader->addWidget(m_formatHtmlLabel);
    m_htmlSwitch = new QCheckBox(bodyCard);
    m_htmlSwitch->setObjectName(QStringLiteral("emailHtmlSwitch"));
    m_htmlSwitch->setFocusPolicy(Qt::NoFocus);
    // toggled also fires when code calls setChecked, unlike clicked. _refreshComposer therefore
    // blocks the signals of this switch while it copies the template's value into it; otherwise
    // each such change would be sent back as a new edit.
    connect(m_htmlSwitch, &QCheckBox::toggled, this, [this](bool on) { notifier().updateTemplate({.isHtml = on}); });
    bodyHeader->addWidget(m_htmlSwitch);
    // The header goes into the column only now that the HTML label and switch are in it, and
    // before the format bar, so that it stays on top.
    bodyColumn->addLayout(bodyHeader);

    m_formatBar = new QWidget(bodyCard);
    m_formatBar->setObjectName(QStringLiteral("emailFormatBar"));
    auto* formatRow = new FlowLayout(m_formatBar, 4);
    // One glyph per entry of formatSnippets, in the same order; the loop below reads both with one
    // index.
    const QStringList glyphs = {QStringLiteral("B"), QStringLiteral("I"), QStringLiteral("U"), QStringLiteral("H2"),
                                QStringLiteral("•≡"), QStringLiteral("1≡"), QStringLiteral("🔗"), QStringLiteral("▦"),
                                QStringLiteral("ℹ"), QStringLiteral("▭"), QStringLiteral("↵"), QStringLiteral("―")};
    const QList<FormatSnippet> snippets = formatSnippets();
    for (qsizetype i = 0; i < snippets.size(); ++i) {
        auto* button = new QToolButton(m_formatBar);
        button->setObjectName(snippets[i].objectName);
        button->setText(glyphs[i]);
        // Without NoFocus a click would move the focus out of the body field, whose selection
        // _insertHtmlFormatting is about to wrap.
        button->setFocusPolicy(Qt::NoFocus);
        button->setProperty("emailFormatButton", true);
        // A copy for the lambda to keep: the snippets list is local and gone once this method
        // returns, while the button can be clicked much later.
        const FormatSnippet snippet = snippets[i];
        connect(button, &QToolButton::clicked, this,
                [this, snippet] { _insertHtmlFormatting(snippet.before, snippet.after); });
        m_formatButtons.append(button);
        formatRow->addWidget(button);
    }
    m_starterButton = new QToolButton(m_formatBar);
    m_starterButton->setObjectName(QStringLiteral("emailStarterButton"));
    m_starterButton->setPopupMode(QToolButton::InstantPopup);
    m_starterButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_starterButton->setFocusPolicy(Qt::NoFocus);
    m_starterMenu = new QMenu(m_starterButton);
    m_starterMenu->setObjectName(QStringLiteral("emailStarterMenu"));
    // The order must match starterLabels in _refreshComposer, which names the actions by position.
    // The actions start without text and get it there in the current language.
    for (const QString& key : {QStringLiteral("formal"), QStringLiteral("invoice"), QStringLiteral("announcement")}) {
        QAction* action = m_starterMenu->addAction(QString());
        action->setData(key);
        connect(action, &QAction::triggered, this, [this, key] { _applyStarterTemplate(key); });
    }
    m_starterButton->setMenu(m_starterMenu);
    formatRow->addWidget(m_starterButton);
    bodyColumn->addWidget(m_formatBar);

    m_bodyField = new TrackedTextEdit(bodyCard);
    m_bodyField->setObjectName(QStringLiteral("emailBodyField"));
    // The families are tried in order, and the style hint asks for some fixed-width font if
    // neither is installed, so that the indentation of HTML source stays aligned.
    QFont mono(QStringList{QStringLiteral("Consolas"), QStringLiteral("monospace")});
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    m_bodyField->setFont(mono);
    const int line = QFontMetrics(mono).lineSpacing();
    // Keeps the editor between about 10 and 11 lines high, counting 1.45 times the font's line
    // spacing per line plus 12 pixels. With a spacing of 15 the minimum is int(217.5) + 12 = 229
    // and the maximum int(239.25) + 12 = 251. The narrow range keeps the cards below from moving
    // while text is typed.
    m_bodyField->setMinimumHeight(int(line * 1.45 * 10) + 12);
    m_bodyField->setMaximumHeight(int(line * 1.45 * 11) + 12);
    connect(m_bodyField, &TrackedTextEdit::textEdited, this,
            [this](const QString& text) { notifier().updateTemplate({.body = text}); });
    connect(m_bodyField, &TrackedTextEdit::focusGained, this, [this] { _setActiveInsertTarget(QStringLiteral("body")); });
    bodyColumn->addWidget(m_bodyField);

    m_bodyPreviewBox = new QFrame(bodyCard);
    m_bodyPreviewBox->setObjectName(QStringLiteral("emailBodyPreviewBox"));
    // Keeps the box open when the body is empty, so that the centred hint has room.
    m_bodyPreviewBox->setMinimumHeight(220);
    auto* previewColumn = new QVBoxLayout(m_bodyPreviewBox);
    previewColumn->setContentsMargins(12, 12, 12, 12);
    m_bodyPreviewEmpty = plainLabel(m_bodyPreviewBox, QStringLiteral("emailBodyPreviewEmpty"));
    m_bodyPreviewEmpty->setAlignment(Qt::AlignCenter);
    m_bodyPreviewEmpty->setProperty("emailHint", true);
    previewColumn->addWidget(m_bodyPreviewEmpty, 1);
    m_bodyPreview = new HtmlEmailView(m_bodyPreviewBox);
    m_bodyPreview->setObjectName(QStringLiteral("emailBodyPreview"));
    previewColumn->addWidget(m_bodyPreview);
    previewColumn->addStretch(1);
    bodyColumn->addWidget(m_bodyPreviewBox);
    column->addWidget(bodyCard);

    // Attachments card
    const SegmentedCard attach = segmentedCard(
        content, 10, {"emailAttachmentsCard", "emailAttachmentsTitle", "emailStaticSegment", "emailDynamicSegment"});
    QFrame* attachCard = attach.card;
    auto* attachColumn = attach.column;
    m_attachmentsTitle = attach.title;
    m_staticSegment = attach.first;
    m_dynamicSegment = attach.second;
    // The two segments change a single flag. The static file list and the dynamic folder, pattern
    // and column all stay in the template, so switching back brings the earlier choices up again.
    connect(m_staticSegment, &QPushButton::clicked, this,
            [this] { notifier().updateTemplate({.useDynamicAttachment = false}); });
    connect(m_dynamicSegment, &QPushButton::clicked, this,
            [this] { notifier().updateTemplate({.useDynamicAttachment = true}); });
    attachColumn->addLayout(attach.header);

    m_staticSection = new QWidget(attachCard);
    auto* staticColumn = new QVBoxLayout(m_staticSection);
    staticColumn->setContentsMargins(0, 0, 0, 0);
    auto* addRow = new QHBoxLayout;
    m_addAttachmentButton = new QPushButton(m_staticSection);
    m_addAttachmentButton->setObjectName(QStringLiteral("emailAddAttachment"));
    AppTheme::setRole(m_addAttachmentButton, "outlined");
    // The lambda drops the returned task. QCoro tasks start at once and run on without being
    // awaited, so _pickAttachment has to guard itself against the screen closing in the meantime.
    connect(m_addAttachmentButton, &QPushButton::clicked, this, [this] { _pickAttachment(); });
    addRow->addWidget(m_addAttachmentButton);
    m_attachmentInfo = plainLabel(m_staticSection, QStringLiteral("emailAttachmentInfo"));
    m_attachmentInfo->setProperty("emailHint", true);
    addRow->addWidget(m_attachmentInfo, 1);
    staticColumn->addLayout(addRow);
    // Holds nothing but attachment chips and their layout. _refreshComposer deletes every child
    // widget of this box when the list changes, so other widgets must not be placed in it.
    m_attachmentChipsBox = new QWidget(m_staticSection);
    m_attachmentChipsLayout = new FlowLayout(m_attachmentChipsBox, 6);
    staticColumn->addWidget(m_attachmentChipsBox);
    attachColumn->addWidget(m_staticSection);

    m_dynamicSection = new QWidget(attachCard);
    auto* dynamicColumn = new QVBoxLayout(m_dynamicSection);
    dynamicColumn->setContentsMargins(0, 0, 0, 0);
    auto* modeRow = new QHBoxLayout;
    // Pattern mode stands first although a new template starts in column mode. Both buttons write
    // a plain text value, and _refreshComposer compares against the same two texts, "pattern" and
    // "column".
    m_patternModeButton = segment(m_dynamicSection, QStringLiteral("emailPatternMode"));
    m_columnModeButton = segment(m_dynamicSection, QStringLiteral("emailColumnMode"));
    m_patternModeButton->setProperty("emailChoice", true);
    m_columnModeButton->setProperty("emailChoice", true);
    connect(m_patternModeButton, &QPushButton::clicked, this,
            [this] { notifier().updateTemplate({.dynamicAttachmentMode = QStringLiteral("pattern")}); });
    connect(m_columnModeButton, &QPushButton::clicked, this,
            [this] { notifier().updateTemplate({.dynamicAttachmentMode = QStringLiteral("column")}); });
    modeRow->addWidget(m_patternModeButton, 1);
    modeRow->addWidget(m_columnModeButton, 1);
    dynamicColumn->addLayout(modeRow);
    m_patternRow = new QWidget(m_dynamicSection);
    auto* patternGrid = new QGridLayout(m_patternRow);
    patternGrid->setContentsMargins(0, 0, 0, 0);
    m_folderLabel = fieldLabel(m_patternRow, QStringLiteral("emailFolderLabel"));
    m_patternLabel = fieldLabel(m_patternRow, QStringLiteral("emailPatternLabel"));
    auto* folderRow = new QHBoxLayout;
    m_dynamicFolderField = new TrackedLineEdit(m_patternRow);
    m_dynamicFolderField->setObjectName(QStringLiteral("emailDynamicFolder"));
    connect(m_dynamicFolderField, &QLineEdit::textEdited, this,
            [this](const QString& text) { notifier().updateTemplate({.dynamicAttachmentFolder = text}); });
    folderRow->addWidget(m_dynamicFolderField, 1);
    m_folderButton = iconButton(m_patternRow, QStringLiteral("emailDynamicFolderButton"), PageIcon::Folder);
    connect(m_folderButton, &QToolButton::clicked, this, [this] { _pickDynamicFolder(); });
    folderRow->addWidget(m_folderButton);
    m_dynamicPatternField = new TrackedLineEdit(m_patternRow);
    m_dynamicPatternField->setObjectName(QStringLiteral("emailDynamicPattern"));
    // Shows the default that a new EmailTemplate also carries. No updateTemplate call goes with
    // it, so the two texts must be kept equal by hand, or the field shows something the template
    // does not hold.
    m_dynamicPatternField->setWholeText(QStringLiteral("{ID}.pdf"));
    m_dynamicPatternField->setPlaceholderText(QStringLiteral("{ID}.pdf"));
    connect(m_dynamicPatternField, &QLineEdit::textEdited, this,
            [this](const QString& text) { notifier().updateTemplate({.dynamicAttachmentPattern = text}); });
    patternGrid->addWidget(m_folderLabel, 0, 0);
    patternGrid->addWidget(m_patternLabel, 0, 1);
    patternGrid->addLayout(folderRow, 1, 0);
    patternGrid->addWidget(m_dynamicPatternField, 1, 1);
    patternGrid->setColumnStretch(0, 3);
    patternGrid->setColumnStretch(1, 2);
    dynamicColumn->addWidget(m_patternRow);
    m_columnRow = new QWidget(m_dynamicSection);
    auto* columnRowLayout = new QVBoxLayout(m_columnRow);
    columnRowLayout->setContentsMargins(0, 0, 0, 0);
    m_dynamicColumnLabel = fieldLabel(m_columnRow, QStringLiteral("emailDynamicColumnLabel"));
    columnRowLayout->addWidget(m_dynamicColumnLabel);
    m_dynamicColumnCombo = new QComboBox(m_columnRow);
    m_dynamicColumnCombo->setObjectName(QStringLiteral("emailDynamicColumn"));
    // activated fires for a choice made by the user and not for setCurrentIndex, so refreshing the
    // combo does not write to the template. The index is looked up in m_dynamicComboColumns, the
    // list the combo was filled from, because the state's columns may already be newer than the
    // entries on screen.
    connect(m_dynamicColumnCombo, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_dynamicComboColumns.size())
            notifier().updateTemplate({.dynamicAttachmentColumn = m_dynamicComboColumns[index]});
    });
    columnRowLayout->addWidget(m_dynamicColumnCombo);
    dynamicColumn->addWidget(m_columnRow);
    attachColumn->addWidget(m_dynamicSection);
    column->addWidget(attachCard);
    // Takes up the spare height, so the cards stay together at the top.
    column->addStretch(1);
    return content;
}

// Builds the row with the presets button and the filter and write-back pills. Their texts stay
// empty until _refreshToolbar runs. Like the composer it is returned without a parent, and
// _buildComposer puts it into its column.
QWidget* EmailScreen::_buildTopLeftConfigToolbar()
{
    QFrame* bar = card(nullptr, QStringLiteral("emailConfigToolbar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    m_presetsButton = new QToolButton(bar);
    m_presetsButton->setObjectName(QStringLiteral("emailPresetsButton"));
    m_presetsButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_presetsButton->setProperty("emailPill", true);
    // The menu is built anew for each click, so its language, the number of drafts and the enabled
    // state of the reset entry are current when it opens. It lives on the stack and is gone when
    // the handler ends.
    connect(m_presetsButton, &QToolButton::clicked, this, [this] {
        const EmailState& st = notifier().state();
        const AppStrings s = strings();
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("emailPresetsMenu"));
        // mnemonicSafe is applied because Qt reads a single "&" in a menu or button text as a
        // shortcut mark and would not show it.
        QAction* manage = menu.addAction(mnemonicSafe(st.drafts.isEmpty() ? s.presetsAndDrafts() : s.presetListLabel(st.drafts.size())));
        // The chosen action is recognised by this data and not by its text, which changes with the
        // language. The values are compared again after exec.
        manage->setData(QStringLiteral("manage"));
        QAction* save = menu.addAction((s.language == AppLanguage::id) ? QStringLiteral("Simpan Preset Ini")
                                                        : QStringLiteral("Save This Preset"));
        save->setData(QStringLiteral("save"));
        menu.addSeparator();
        QAction* reset = menu.addAction(mnemonicSafe(s.clearFormNew()));
        reset->setData(QStringLiteral("reset"));
        // Resetting the form is shut off while a run is going on. Either flag is enough, since one
        // may be set without the other.
        const bool runActive = st.isSendRunActive || st.progress.isRunning;
        reset->setEnabled(!runActive);
        // Opens just below the button's lower left corner and waits in its own event loop. The
        // state can change during that time, so st is not used after this line. A menu closed
        // without a choice returns null.
        QAction* chosen = menu.exec(m_presetsButton->mapToGlobal(QPoint(0, m_presetsButton->height())));
        if (!chosen)
            return;
        const QString value = chosen->data().toString();
        if (value == QLatin1String("manage"))
            _showDraftsManagerDialog();
        else if (value == QLatin1String("save"))
            _showSaveDraftDialog();
        else if (value == QLatin1String("reset"))
            _showResetConfirmationDialog();
    });
    row->addWidget(m_presetsButton);
    m_filterPill = new QPushButton(bar);
    m_filterPill->setObjectName(QStringLiteral("emailFilterPill"));
    m_filterPill->setProperty("emailPill", true);
    m_filterPill->setFocusPolicy(Qt::NoFocus);
    connect(m_filterPill, &QPushButton::clicked, this, &EmailScreen::_showRowFilterDialog);
    row->addWidget(m_filterPill);
    m_writebackPill = new QPushButton(bar);
    m_writebackPill->setObjectName(QStringLiteral("emailWritebackPill"));
    m_writebackPill->setProperty("emailPill", true);
    m_writebackPill->setFocusPolicy(Qt::NoFocus);
    connect(m_writebackPill, &QPushButton::clicked, this, &EmailScreen::_showWritebackDialog);
    row->addWidget(m_writebackPill);
    row->addStretch(1);
    return bar;
}

// Copies the state into the toolbar texts, colours and enabled flags. It changes no state itself
// and can be run as often as needed, once _buildComposer has created the widgets.
void EmailScreen::_refreshToolbar(const EmailState& st, const AppStrings& s)
{
    const bool id = (s.language == AppLanguage::id);
    // activeDraftTitle may be dereferenced only when this is true; the conditional below evaluates
    // that branch in no other case.
    const bool inUse = st.activeDraftTitle.has_value();
    m_presetsButton->setToolTip(s.templateMenuTooltip());
    // The draft in use takes priority over the number of drafts; the general caption appears when
    // none is in use and the list is empty.
    const QString presetText = inUse ? QString(QStringLiteral("🔖 ") + s.presetInUse() + QStringLiteral(" ") + *st.activeDraftTitle)
                                     : QString(QStringLiteral("⧉ ")
                                               + (st.drafts.isEmpty() ? s.templatesAndPresets()
                                                                      : s.presetListLabel(st.drafts.size())));
    m_presetsButton->setText(mnemonicSafe(presetText + QStringLiteral("  ▾")));
    setPillState(m_presetsButton, inUse ? "accent" : "");

    const RowFilterConfig& f = st.rowFilter;
    if (f.isEnabled) {
        // With a column set, the pill spells out the condition, for example "Status Sama dengan
        // (==) Lunas". The operator label is Indonesian in either language. Without a column it
        // just reads as active, and RowFilterConfig::matches lets every row pass in that case.
        const QString detail = f.column.isEmpty()
            ? (id ? QStringLiteral("Aktif") : QStringLiteral("Active"))
            : f.column + QStringLiteral(" ") + f.operator_.label() + QStringLiteral(" ") + f.targetValue;
        m_filterPill->setText(mnemonicSafe(QStringLiteral("⏷ ") + s.filterPillActive(detail)));
    } else {
        m_filterPill->setText(mnemonicSafe(QStringLiteral("⏷ ") + s.filterPillInactive()));
    }
    setPillState(m_filterPill, f.isEnabled ? "accent" : "");
    // The filter cannot be opened during a run, so the choice of rows does not change under it.
    // The write-back pill has no such lock.
    m_filterPill->setEnabled(!(st.isSendRunActive || st.progress.isRunning));

    const ExcelStatusWritebackConfig& w = st.writebackConfig;
    // Names the column that will receive the status: the new one or the existing one, depending on
    // isNewColumn.
    m_writebackPill->setText(mnemonicSafe(QStringLiteral("✎ ")
                                          + (w.isEnabled ? s.statusPillActive(w.isNewColumn ? w.newColumnName
                                                                                          : w.existingColumnName)
                                                         : s.statusPillInactive())));
    setPillState(m_writebackPill, w.isEnabled ? "teal" : "");
}

// Brings the composer in line with the state and the language. Texts of the edit fields are not
// written here, just their labels and hints; a rewrite on each refresh could move the cursor while
// the user types. Chips and combo entries are rebuilt only when the list behind them differs from
// the copy kept from the last build.
void EmailScreen::_refreshComposer(const EmailState& st, const AppStrings& s)
{
    const bool id = (s.language == AppLanguage::id);
    const EmailTemplate& t = st.template_;
    m_variableHeader->setText(s.insertVariableHeader());
    const QStringList targetLabels = {s.targetFieldSubject(), s.targetFieldBody(), QStringLiteral("CC"),
                                      QStringLiteral("BCC")};
    const QStringList targetValues = {QStringLiteral("subject"), QStringLiteral("body"), QStringLiteral("cc"),
                                      QStringLiteral("bcc")};
    // Runs over the four chips made in _buildComposer; both lists above must keep that order.
    for (int i = 0; i < 4; ++i) {
        m_targetChips[i]->setText(mnemonicSafe(targetLabels[i]));
        m_targetChips[i]->setChecked(m_activeInsertTarget == targetValues[i]);
        // The CC and BCC chips appear together with the box, since a hidden field could not take
        // the focus when its chip is clicked.
        m_targetChips[i]->setVisible(i < 2 || m_showCcBcc);
    }
    m_noColumnsHint->setText(id ? QStringLiteral("Pilih sheet Excel terlebih dahulu pada toolbar atas untuk melihat "
                                                 "variabel kolom.")
                                : QStringLiteral("Select Excel sheet from toolbar above first to view column variables."));
    m_noColumnsHint->setVisible(st.availableColumns.isEmpty());
    m_columnChipsBox->setVisible(!st.availableColumns.isEmpty());
    // Rebuilding only on a real change also protects a chip that is being clicked. qDeleteAll
    // destroys the chips at once, and a click updates the template, which can lead to a refresh
    // while the chip is still sending its signal. Such a click leaves the columns as they are, so
    // this block is skipped.
    if (st.availableColumns != m_chipColumns) {
        qDeleteAll(m_columnChips);
        m_columnChips.clear();
        // clear also deletes the actions, because the menu that created them owns them. Without it
        // the old column names would stay above the new ones.
        m_subjectInsertMenu->clear();
        for (const QString& columnName : st.availableColumns) {
            const QString token = QStringLiteral("{") + columnName + QStringLiteral("}");
            QPushButton* chip = chipButton(m_columnChipsBox, QStringLiteral("emailColumnChip"), QStringLiteral("+ ") + token);
            // Carries the bare column name, because the chip's text has "+ " and braces around it.
            chip->setProperty("column", columnName);
            connect(chip, &QPushButton::clicked, this, [this, columnName] { _insertPlaceholderSmart(columnName); });
            m_columnChipsLayout->addWidget(chip);
            m_columnChips.append(chip);
            QAction* action = m_subjectInsertMenu->addAction(mnemonicSafe(token));
            connect(action, &QAction::triggered, this, [this, columnName] { _insertPlaceholderIntoSubject(columnName); });
        }
        // Remembered last, as the mark that chips and menu now match these columns. The combo
        // further down keeps a list of its own.
        m_chipColumns = st.availableColumns;
    }

    m_subjectLabel->setText(s.subjectLabel());
    m_subjectField->setPlaceholderText(s.subjectHint());
    // With no columns the menu would be empty, so the button goes too.
    m_subjectInsertButton->setVisible(!st.availableColumns.isEmpty());
    m_subjectInsertButton->setToolTip(id ? QStringLiteral("Sisipkan tag ke Subjek") : QStringLiteral("Insert tag into Subject"));

    const QString ccText = m_showCcBcc ? QString(QStringLiteral("▴ ") + s.hideCcBccLabel())
                                       : QString(QStringLiteral("▾ ") + s.showCcBccLabel());
    m_ccToggle->setText(mnemonicSafe(ccText));
    m_ccActiveBadge->setText(s.activeBadge());
    // Looks at the template and not at the box, so the badge also tells of addresses while the box
    // is closed.
    m_ccActiveBadge->setVisible(!t.cc.isEmpty() || !t.bcc.isEmpty());
    m_ccBox->setVisible(m_showCcBcc);
    m_ccLabel->setText(s.ccLabel());
    m_bccLabel->setText(QStringLiteral("BCC"));
    m_ccField->setPlaceholderText(id ? QStringLiteral("manager@perusahaan.co.id atau {Email_Manager}")
                                     : QStringLiteral("manager@company.com or {Manager_Email}"));
    m_bccField->setPlaceholderText(id ? QStringLiteral("audit@perusahaan.co.id atau {Email_Audit}")
                                      : QStringLiteral("audit@company.com or {Audit_Email}"));

    m_bodyLabel->setText(s.bodyFieldLabel());
    m_editorTabButton->setText(QStringLiteral("Editor"));
    m_previewTabButton->setText(mnemonicSafe(s.bodyEditorTabPreview()));
    m_editorTabButton->setChecked(m_bodyEditorTab == 0);
    m_previewTabButton->setChecked(m_bodyEditorTab == 1);
    setPillState(m_formatHtmlLabel, t.isHtml ? "accentText" : "mutedText");
    {
        // setChecked would emit toggled, whose handler writes isHtml to the template; the blocker
        // keeps this refresh from causing another update. It ends with the inner braces, so user
        // clicks are heard again right after.
        const QSignalBlocker block(m_htmlSwitch);
        m_htmlSwitch->setChecked(t.isHtml);
    }
    // Matched by position to the buttons made from formatSnippets; it needs one entry for each of
    // them.
    const QStringList tooltips = {s.formatBoldTooltip(),      s.formatItalicTooltip(), s.formatUnderlineTooltip(),
                                  s.formatHeadingTooltip(),   s.formatListTooltip(),   QStringLiteral("Numbered List (<ol>)"),
                                  s.formatLinkTooltip(),      s.formatTableTooltip(),  s.formatBoxTooltip(),
                                  s.formatButtonTooltip(),    s.formatBreakTooltip(),  QStringLiteral("Horizontal Line (<hr/>)")};
    for (qsizetype i = 0; i < m_formatButtons.size(); ++i)
        m_formatButtons[i]->setToolTip(tooltips[i]);
    m_starterButton->setText(QStringLiteral("✦ ")
                             + (id ? QStringLiteral("Gunakan Template Cepat") : QStringLiteral("Use Quick Template"))
                             + QStringLiteral(" ▾"));
    m_starterButton->setToolTip(s.insertStarterTemplate());
    const QList<QAction*> starters = m_starterMenu->actions();
    // In the order of the starter keys formal, invoice, announcement, in both languages.
    const QStringList starterLabels =
        id ? QStringList{QStringLiteral("Surat Resmi / Pemberitahuan"), QStringLiteral("Rincian Tagihan / Invoice"),
                         QStringLiteral("Pengumuman / Broadcast")}
           : QStringList{QStringLiteral("Formal Notice Email"), QStringLiteral("Invoice & Payment Details"),
                         QStringLiteral("Announcement & Broadcast")};
    for (qsizetype i = 0; i < starters.size(); ++i)
        starters[i]->setText(mnemonicSafe(starterLabels[i]));
    // Editor and preview are hidden and shown, not rebuilt, so text, selection and undo steps are
    // not thrown away when the tab changes.
    m_formatBar->setVisible(m_bodyEditorTab == 0);
    m_bodyField->setVisible(m_bodyEditorTab == 0);
    m_bodyField->setPlaceholderText(s.bodyHint());
    m_bodyPreviewBox->setVisible(m_bodyEditorTab == 1);
    // The HTML is rendered only while the preview is on screen, which spares that work during
    // typing. The text comes from the editor field itself, so the preview shows exactly what the
    // editor holds, with its placeholders not filled in.
    if (m_bodyEditorTab == 1) {
        const QString text = m_bodyField->text();
        const bool empty = text.trimmed().isEmpty();
        m_bodyPreviewEmpty->setVisible(empty);
        m_bodyPreviewEmpty->setText(id ? QStringLiteral("(Isi pesan masih kosong... Tulis pada tab Editor)")
                                       : QStringLiteral("(Message body is empty... Type in Editor tab)"));
        m_bodyPreview->setVisible(!empty);
        if (!empty)
            m_bodyPreview->setBody(HtmlEmailRenderer(text, EmailTextStyle{.fontSize = 13,
                                                                          .lineHeight = 1.55,
                                                                          .color = pageColors().text}));
    }

    m_attachmentsTitle->setText(s.attachmentsSectionTitle());
    m_staticSegment->setText(mnemonicSafe(s.staticAttachmentOption()));
    m_dynamicSegment->setText(mnemonicSafe(s.dynamicAttachmentOption()));
    m_staticSegment->setChecked(!t.useDynamicAttachment);
    m_dynamicSegment->setChecked(t.useDynamicAttachment);
    m_staticSection->setVisible(!t.useDynamicAttachment);
    m_dynamicSection->setVisible(t.useDynamicAttachment);
    m_addAttachmentButton->setText(mnemonicSafe(QStringLiteral("📎 ") + s.addAttachmentButton()));
    m_attachmentInfo->setText(t.attachmentPaths.isEmpty() ? s.noAttachmentSelected()
                                                          : s.attachmentsAttachedForAll(t.attachmentPaths.size()));
    // The list is compared with the one the chips were built from, so unrelated edits leave the
    // chips in place.
    if (t.attachmentPaths != m_chipAttachments) {
        // deleteLater and not delete: the refresh may have been started by a click on a chip's own
        // remove button, which must outlive its signal. It also leaves the child list unchanged
        // during the loop. The widget test spares the layout, which is a child of the box as well.
        for (QObject* child : m_attachmentChipsBox->children())
            if (child->isWidgetType())
                child->deleteLater();
        for (const QString& path : t.attachmentPaths) {
            auto* chip = new QFrame(m_attachmentChipsBox);
            chip->setObjectName(QStringLiteral("emailAttachmentChip"));
            chip->setProperty("path", path);
            auto* chipRow = new QHBoxLayout(chip);
            chipRow->setContentsMargins(8, 2, 2, 2);
            // Shows the file name alone; two files of the same name from different folders look
            // alike here, but each chip removes its own full path.
            chipRow->addWidget(plainLabel(chip, QStringLiteral("emailAttachmentChipName"),
                                          QStringLiteral("📄 ") + QFileInfo(path).fileName()));
            QToolButton* remove = iconButton(chip, QStringLiteral("emailAttachmentRemove"), PageIcon::Close);
            remove->setIconSize(QSize(12, 12));
            connect(remove, &QToolButton::clicked, this, [this, path] { notifier().removeAttachment(path); });
            chipRow->addWidget(remove);
            m_attachmentChipsLayout->addWidget(chip);
        }
        // Marks the chips as current; without it every refresh would rebuild them.
        m_chipAttachments = t.attachmentPaths;
    }
    m_patternModeButton->setText(mnemonicSafe(s.dynamicFolderMode() + QStringLiteral("\n")
                                 + (id ? QStringLiteral("Contoh: D:/PDF/{Invoice}.pdf")
                                       : QStringLiteral("Example: D:/PDF/{Invoice}.pdf"))));
    m_columnModeButton->setText(mnemonicSafe(s.dynamicColumnMode() + QStringLiteral("\n")
                                + (id ? QStringLiteral("Kolom berisi path C:/file.pdf")
                                      : QStringLiteral("Column containing path C:/file.pdf"))));
    // The rows depend on "pattern" alone, while the column button is checked for exactly "column".
    // A stored mode of any other value thus shows the column row with neither button checked.
    const bool pattern = t.dynamicAttachmentMode == QLatin1String("pattern");
    m_patternModeButton->setChecked(pattern);
    m_columnModeButton->setChecked(t.dynamicAttachmentMode == QLatin1String("column"));
    m_patternRow->setVisible(pattern);
    // Hidden without columns as well, because the combo would have nothing to offer.
    m_columnRow->setVisible(!pattern && !st.availableColumns.isEmpty());
    m_folderLabel->setText(s.dynamicFolderLabel());
    m_dynamicFolderField->setPlaceholderText(s.dynamicFolderHint());
    m_patternLabel->setText(s.dynamicPatternFieldLabel());
    m_dynamicColumnLabel->setText(s.dynamicColumnFieldLabel());
    // The combo is refilled before the current index is set below, since an index means something
    // only for the list now in it. m_dynamicComboColumns is renewed in the same step because the
    // activated handler translates indexes through it.
    if (st.availableColumns != m_dynamicComboColumns) {
        // Clearing and filling move the current index on their own; blocking hides these passing
        // values from listeners.
        const QSignalBlocker block(m_dynamicColumnCombo);
        m_dynamicColumnCombo->clear();
        m_dynamicColumnCombo->addItems(st.availableColumns);
        m_dynamicComboColumns = st.availableColumns;
    }
    {
        const QSignalBlocker block(m_dynamicColumnCombo);
        // An empty choice gives -1, which shows no entry. indexOf also gives -1 when the stored
        // column is not in this sheet; the template keeps that name, so it is selected again once
        // a sheet with that column is loaded.
        m_dynamicColumnCombo->setCurrentIndex(t.dynamicAttachmentColumn.isEmpty()
                                                  ? -1
                                                  : int(st.availableColumns.indexOf(t.dynamicAttachmentColumn)));
    }
}

// Makes one field the receiver of column placeholders and moves the focus there. It is called by
// the target chips and by the fields when they gain focus. A name other than subject, cc or bcc
// leads to the body.
void EmailScreen::_setActiveInsertTarget(const QString& target)
{
    if (m_activeInsertTarget == target)
        return;
    // Has to be set before setFocus: the field then reports focusGained, which calls this method
    // again, and the early return above must already see the new target.
    m_activeInsertTarget = target;
    if (target == QLatin1String("subject"))
        m_subjectField->setFocus();
    else if (target == QLatin1String("cc"))
        m_ccField->setFocus();
    else if (target == QLatin1String("bcc"))
        m_bccField->setFocus();
    else
        m_bodyField->setFocus();
    _scheduleRefresh();
}

namespace {

// The rule of one placeholder insertion; returns the field's new whole text.
template <class Field>
QString insertToken(Field* field, const QString& token, bool separated)
{
    // A negative position means that the field has no cursor place to offer; the token is then
    // appended.
    const auto [start, end] = field->selectionRange();
    const QString text = field->text();
    if (start < 0 || end < 0) {
        // The separator is added only when appending to a list that already has text: "{A}"
        // becomes "{A}, {B}", while an empty field gets just "{B}". With separated false the token
        // follows the text directly.
        const QString next = separated && !text.isEmpty() ? QString(text + QStringLiteral(", ") + token) : QString(text + token);
        field->setWholeText(next);
        return next;
    }
    // Replaces the selection, or inserts at the cursor when start equals end. With "dunia"
    // selected in "Halo dunia" (5 to 10), the token {Nama} gives "Halo {Nama}" and the cursor goes
    // to 5 + 6 = 11, just behind it. No comma is added here, even for CC and BCC, since the user
    // chose the place.
    const QString next = text.left(start) + token + text.mid(end);
    field->setTextWithCursor(next, start + int(token.size()));
    return next;
}

// The column name is used exactly as it is, including case and spaces.
QString tokenFor(const QString& column)
{
    return QStringLiteral("{") + column + QStringLiteral("}");
}

} // namespace

void EmailScreen::_insertPlaceholderIntoSubject(const QString& column)
{
    // insertToken changes the field first, and its result then goes to the template. Both steps
    // are needed: text set by code is not reported as an edit, so the template would otherwise
    // keep the old subject.
    notifier().updateTemplate({.subject = insertToken(m_subjectField, tokenFor(column), false)});
}

void EmailScreen::_insertPlaceholderIntoBody(const QString& column)
{
    // No separator for the body, which is running text and not a list of addresses.
    notifier().updateTemplate({.body = insertToken(m_bodyField, tokenFor(column), false)});
}

void EmailScreen::_insertPlaceholderIntoCc(const QString& column)
{
    // CC is a list, so a token appended to existing text needs the comma to count as an address of
    // its own.
    notifier().updateTemplate({.cc = insertToken(m_ccField, tokenFor(column), true)});
}

void EmailScreen::_insertPlaceholderIntoBcc(const QString& column)
{
    // Treated as a list in the same way as CC.
    notifier().updateTemplate({.bcc = insertToken(m_bccField, tokenFor(column), true)});
}

// Puts a clicked column into the field that was active last. The focus follows the insertion, so
// the user can go on typing there; the active target is already this field, so the focus change
// does not alter it.
void EmailScreen::_insertPlaceholderSmart(const QString& column)
{
    if (m_activeInsertTarget == QLatin1String("subject")) {
        _insertPlaceholderIntoSubject(column);
        m_subjectField->setFocus();
    } else if (m_activeInsertTarget == QLatin1String("cc")) {
        _insertPlaceholderIntoCc(column);
        m_ccField->setFocus();
    } else if (m_activeInsertTarget == QLatin1String("bcc")) {
        _insertPlaceholderIntoBcc(column);
        m_bccField->setFocus();
    } else {
        _insertPlaceholderIntoBody(column);
        m_bodyField->setFocus();
    }
}

// Wraps the selection in the body with a snippet, or places the snippet at the cursor. The body
// field is changed first and the template is then updated from it.
void EmailScreen::_insertHtmlFormatting(const QString& before, const QString& after)
{
    // The snippets are HTML, so the body is switched to HTML format before the first tag goes in.
    // An update is skipped when the flag is already on.
    if (!notifier().state().template_.isHtml)
        notifier().updateTemplate({.isHtml = true});
    const auto [start, end] = m_bodyField->selectionRange();
    const QString text = m_bodyField->text();
    QString next;
    int cursor = 0;
    if (start < 0 || end < 0) {
        next = text + before + after;
        // Puts the cursor between the tags: "Hi" with the bold snippet becomes "Hi<b></b>", 9
        // characters, minus 4 for the closing tag gives 5.
        cursor = int(next.size() - after.size());
    } else {
        const QString selected = text.mid(start, end - start);
        next = text.left(start) + before + selected + after + text.mid(end);
        // Without a selection the cursor stops between the tags, ready for typing. With "abc"
        // selected at 0, bold gives 0 + 3 + 3 + 4 = 10, behind the closing tag, because the
        // content is already there.
        cursor = selected.isEmpty() ? start + int(before.size())
                                    : start + int(before.size() + selected.size() + after.size());
    }
    m_bodyField->setTextWithCursor(next, cursor);
    // Reads the text back from the field instead of using next, so the template holds what the
    // editor really contains.
    notifier().updateTemplate({.body = m_bodyField->text()});
    // Comes last, so typing goes on at the cursor set above; it also makes the body the active
    // insert target.
    m_bodyField->setFocus();
}

// Replaces the whole body with a starter text, whatever was selected or written before; the
// subject and the other fields stay as they are. HTML is switched on because the starter texts
// consist of tags.
void EmailScreen::_applyStarterTemplate(const QString& key)
{
    notifier().updateTemplate({.isHtml = true});
    const QString text = starterTemplateText(key);
    // The field and the template are set one after the other, since a text set by code is not sent
    // through the edit connection.
    m_bodyField->setWholeText(text);
    notifier().updateTemplate({.body = text});
}

QCoro::Task<void> EmailScreen::_pickAttachment()
{
    // The screen can be destroyed while the picker is open. The pointer is a local of the
    // coroutine and turns null in that case, so after co_await it has to be checked before any
    // member is used. A cancelled picker gives an empty list and changes nothing.
    QPointer<EmailScreen> self(this);
    const QStringList paths = co_await FileDialogs::pickAttachmentFiles();
    if (!self || paths.isEmpty())
        co_return;
    // Read again per path: the state may have changed while the picker was open.
    for (const QString& path : paths) {
        const QStringList current = notifier().state().template_.attachmentPaths;
        // Compares the path text exactly. With a.pdf already attached, picking a.pdf and b.pdf
        // adds just b.pdf.
        if (current.contains(path))
            continue;
        // Adds one path per update, and the next round starts from the list that now includes it.
        notifier().updateTemplate({.attachmentPaths = current + QStringList{path}});
    }
}

QCoro::Task<void> EmailScreen::_pickDynamicFolder()
{
    // Guards against the screen closing while the dialog is open, as in _pickAttachment.
    QPointer<EmailScreen> self(this);
    std::optional<QString> folder;
    // The click handler drops the task, so an exception leaving this coroutine would reach nobody.
    // A failed picker is handled like a cancelled one: no folder, and the old value stays.
    try {
        folder = co_await FileDialogs::pickOutputDirectory();
    } catch (...) {
        folder.reset();
    }
    if (!self || !folder)
        co_return;
    // Shows the folder in the field and then stores it; the field does not report text set by code
    // as an edit.
    m_dynamicFolderField->setWholeText(*folder);
    notifier().updateTemplate({.dynamicAttachmentFolder = *folder});
}

} // namespace vorda
