/*
 * Lays out the file manager page and keeps it in step with the shared workspace state. The fixed
 * widgets are created once, mostly without text; refresh then sets texts, visibility and cards
 * from the workspace and language providers, and applyColors does the theme's part. User actions
 * run the other way: adding, removing or clearing files calls the workspace notifier, and its
 * stateChanged signal leads back to refresh, so the click handlers need not touch the widgets
 * themselves.
 */
#include "features/file_manager/presentation/file_manager_screen.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/localization/language_notifier.h"
#include "core/providers/provider_scope.h"
#include "core/providers/workspace_files_provider.h"
#include "core/utils/file_dialogs.h"
#include "core/widgets/drop_zone_widget.h"
#include "core/widgets/mnemonic_text.h"
#include "core/widgets/page_icons.h"
#include "core/widgets/page_style.h"
#include "core/widgets/spinner_widget.h"
#include "features/excel_editor/presentation/excel_editor_dialog.h"
#include "features/file_manager/presentation/file_card.h"

namespace vorda {

namespace {

// The name and the role are there for style sheet selectors to match; with a null role the
// property is left unset. Plain text keeps tags inside a message from being rendered.
QLabel* plainLabel(QWidget* parent, const char* objectName, const char* role = nullptr)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextFormat(Qt::PlainText);
    if (role)
        label->setProperty("role", QString::fromLatin1(role));
    return label;
}

// The page number is what the navigation callback receives; the name becomes the button's object
// name.
struct NavTarget {
    int page;
    PageIcon icon;
    const char* name;
};
// The order matters. Refresh sets the button texts by fixed index and applyColors keeps an icon
// list in the same order, so moving or adding an entry means changing both. Button 0, for example,
// is page 1 and gets the merge text and icon.
constexpr NavTarget kNavTargets[] = {
    {1, PageIcon::Merge, "navMergeButton"},
    {2, PageIcon::Split, "navSplitButton"},
    {3, PageIcon::Certificate, "navCertificateButton"},
    {4, PageIcon::Email, "navEmailButton"},
};

} // namespace

FileManagerScreen::FileManagerScreen(ProviderScope& scope, std::function<void(int)> onNavigateToTab, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_onNavigateToTab(std::move(onNavigateToTab))
{
    setObjectName(QStringLiteral("fileManagerScreen"));
    // Has to come before the connections and the first refresh, since both refresh and applyColors
    // use the widgets made here without null checks.
    buildLayout();
    connect(&workspaceFilesProvider(m_scope), &NotifierBase::stateChanged, this, [this] { refresh(); });
    // A language change takes the same path as a workspace change, because the page's texts are
    // set in refresh.
    connect(&languageProvider(m_scope), &NotifierBase::stateChanged, this, [this] { refresh(); });
    // Coming back to the window after deleting a file in the desktop's file manager.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // A hidden page skips this, as showEvent refreshes it when it comes back.
        if (state == Qt::ApplicationActive && isVisible())
            refresh();
    });
    // The callback covers later theme changes; the direct call after it gives the first colours.
    onThemeChanged(this, [this] { applyColors(); });
    applyColors();
    refresh();
}

FileManagerScreen::~FileManagerScreen() = default;

// A file deleted on disk changes nothing in the workspace state, so no signal would update the
// cards' missing notices. Refreshing on each show makes setFile look at the disk again.
void FileManagerScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    refresh();
}

// Must run only once: a second run would append four more buttons to m_navButtons, beyond the icon
// list that applyColors indexes.
void FileManagerScreen::buildLayout()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("fileManagerScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content is resized to the viewport, so long texts wrap to the page's width instead of
    // needing sideways scrolling.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(scroll);

    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("fileManagerContent"));
    scroll->setWidget(content);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(32, 28, 32, 32);
    layout->setSpacing(20);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(6);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    m_title = plainLabel(content, "pageTitle", "pageTitle");
    m_countBadge = plainLabel(content, "fileCountBadge", "badge");
    titleRow->addWidget(m_title);
    titleRow->addWidget(m_countBadge, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    titles->addLayout(titleRow);
    m_subtitle = plainLabel(content, "pageSubtitle", "muted");
    m_subtitle->setWordWrap(true);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    m_addButton = new QPushButton(content);
    m_addButton->setObjectName(QStringLiteral("addFileButton"));
    m_addButton->setProperty("role", QStringLiteral("primary"));
    m_addButton->setCursor(Qt::PointingHandCursor);
    m_clearButton = new QPushButton(content);
    m_clearButton->setObjectName(QStringLiteral("clearAllButton"));
    m_clearButton->setProperty("role", QStringLiteral("dangerOutline"));
    m_clearButton->setCursor(Qt::PointingHandCursor);
    header->addWidget(m_addButton, 0, Qt::AlignVCenter);
    header->addWidget(m_clearButton, 0, Qt::AlignVCenter);
    layout->addLayout(header);
    // The returned task is not awaited. A QCoro coroutine starts running at the call and carries
    // on after this handler has returned.
    connect(m_addButton, &QPushButton::clicked, this, [this] { pickFiles(); });
    connect(m_clearButton, &QPushButton::clicked, this, [this] { workspaceFilesProvider(m_scope).clearAll(); });

    // Error box.
    m_errorBox = new QFrame(content);
    m_errorBox->setObjectName(QStringLiteral("errorBox"));
    auto* errorLayout = new QHBoxLayout(m_errorBox);
    errorLayout->setContentsMargins(16, 12, 16, 12);
    errorLayout->setSpacing(12);
    m_errorIcon = new QLabel(m_errorBox);
    m_errorIcon->setFixedSize(22, 22);
    errorLayout->addWidget(m_errorIcon, 0, Qt::AlignTop);
    m_errorText = plainLabel(m_errorBox, "errorText");
    m_errorText->setWordWrap(true);
    m_errorText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    errorLayout->addWidget(m_errorText, 1);
    layout->addWidget(m_errorBox);

    // Drop zone and loading indicator.
    m_dropZone = new DropZoneWidget(
        DropZoneWidget::Config{
            .title = {},
            .subtitle = {},
            .icon = PageIcon::Upload,
            .allowedExtensions = {QStringLiteral("xlsx"), QStringLiteral("xls"), QStringLiteral("csv")},
            .buttonLabel = {},
            .onFilesDropped = [this](const QStringList& paths) { workspaceFilesProvider(m_scope).addFiles(paths); },
            .onBrowse = [this] { pickFiles(); },
        },
        content);
    // The zone starts without texts because its title depends on whether files are loaded; refresh
    // supplies them. Dropped paths go straight to addFiles, while browsing shares the dialog used
    // by the add button.
    layout->addWidget(m_dropZone);
    m_spinner = new SpinnerWidget(content);
    m_spinner->setObjectName(QStringLiteral("loadingSpinner"));
    layout->addWidget(m_spinner, 0, Qt::AlignHCenter);

    // Loaded files.
    m_listSection = new QWidget(content);
    m_listSection->setObjectName(QStringLiteral("loadedFiles"));
    auto* list = new QVBoxLayout(m_listSection);
    list->setContentsMargins(0, 4, 0, 0);
    list->setSpacing(12);
    auto* listHeader = new QHBoxLayout;
    m_listHeader = plainLabel(m_listSection, "loadedFilesHeader", "sectionTitle");
    m_sheetTotal = plainLabel(m_listSection, "sheetsDetected", "badge");
    listHeader->addWidget(m_listHeader);
    listHeader->addStretch(1);
    listHeader->addWidget(m_sheetTotal);
    list->addLayout(listHeader);
    // The cards have a layout of their own, so that refresh can append new ones at its end and
    // they still land above the callout.
    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setSpacing(12);
    list->addLayout(m_cardsLayout);

    m_callout = new QFrame(m_listSection);
    m_callout->setObjectName(QStringLiteral("readyCallout"));
    auto* callout = new QVBoxLayout(m_callout);
    callout->setContentsMargins(20, 18, 20, 18);
    callout->setSpacing(8);
    auto* calloutTop = new QHBoxLayout;
    calloutTop->setSpacing(10);
    m_calloutIcon = new QLabel(m_callout);
    m_calloutIcon->setFixedSize(22, 22);
    calloutTop->addWidget(m_calloutIcon);
    m_calloutTitle = plainLabel(m_callout, "readyCalloutTitle", "sectionTitle");
    calloutTop->addWidget(m_calloutTitle, 1);
    callout->addLayout(calloutTop);
    m_calloutSubtitle = plainLabel(m_callout, "readyCalloutSubtitle", "muted");
    m_calloutSubtitle->setWordWrap(true);
    callout->addWidget(m_calloutSubtitle);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 6, 0, 0);
    buttons->setSpacing(10);
    for (const NavTarget& target : kNavTargets) {
        auto* button = new QPushButton(m_callout);
        button->setObjectName(QString::fromLatin1(target.name));
        button->setProperty("role", QStringLiteral("primary"));
        button->setCursor(Qt::PointingHandCursor);
        button->setIconSize(QSize(16, 16));
        // A copy for the lambda, which runs long after the loop has ended.
        const int page = target.page;
        connect(button, &QPushButton::clicked, this, [this, page] {
            if (m_onNavigateToTab)
                m_onNavigateToTab(page);
        });
        buttons->addWidget(button);
        m_navButtons.append(button);
    }
    buttons->addStretch(1);
    callout->addLayout(buttons);
    list->addWidget(m_callout);
    layout->addWidget(m_listSection);
    // Takes up the spare height, so a short page stays at the top of the viewport.
    layout->addStretch(1);
}

// Sets the whole page from the current state without asking what changed, so any signal can lead
// here and repeated calls do no harm. Existing cards are refilled, and new ones are made only when
// there are too few.
void FileManagerScreen::refresh()
{
    const WorkspaceFilesState& state = workspaceFilesProvider(m_scope).state();
    const AppStrings strings = stringsProvider(m_scope);
    const bool id = strings.language == AppLanguage::id;
    const bool hasFiles = state.hasFiles();

    m_title->setText(strings.navFile());
    m_countBadge->setText(strings.fileCountLabel(state.fileCount()));
    m_subtitle->setText(strings.fileManagerSubtitle());
    // A button takes an ampersand in its text as the mark of a shortcut key, hence mnemonicSafe
    // around the translated texts.
    m_addButton->setText(mnemonicSafe(strings.addFile()));
    m_clearButton->setText(id ? QStringLiteral("Hapus Semua") : QStringLiteral("Clear All"));
    // Without files, the drop zone is the one place to add some, and there is nothing to clear.
    m_addButton->setVisible(hasFiles);
    m_clearButton->setVisible(hasFiles);

    m_errorText->setText(state.errorMessage.value_or(QString()));
    // Depends on the message alone, so an error can stand above files that are already loaded.
    m_errorBox->setVisible(state.errorMessage.has_value());

    m_dropZone->setTexts(hasFiles ? strings.dropZoneTitleAdditional() : strings.dropZoneTitleInitial(),
                         strings.dropZoneSubtitle(), strings.browseFiles());
    // Loading hides neither the drop zone nor the list; files already loaded stay on the page
    // while more are read.
    m_spinner->setVisible(state.isLoading);

    m_listSection->setVisible(hasFiles);
    m_listHeader->setText(strings.loadedFilesHeader(state.fileCount()));
    m_sheetTotal->setText(strings.sheetsDetected(state.allSheets().size()));
    // Cards are pooled like the chips on a card. The callbacks are set once, at creation, because
    // each card passes its current index when clicked.
    while (m_cards.size() < state.files.size()) {
        auto* card = new FileCard(m_listSection);
        card->onOpenEditor = [this](int file, int sheet) { openEditor(file, sheet); };
        card->onRemove = [this](int file) { workspaceFilesProvider(m_scope).removeFile(file); };
        m_cardsLayout->addWidget(card);
        m_cards.append(card);
    }
    // Cards are matched to files by position. With files A, B and C on three cards, removing A
    // refills card 0 with B and card 1 with C, and hides card 2; clicks on card 0 then report
    // index 0 for B.
    for (int i = 0; i < m_cards.size(); ++i) {
        const bool used = i < state.files.size();
        if (used)
            m_cards[i]->setFile(state.files[i], i, strings);
        m_cards[i]->setVisible(used);
    }

    m_calloutTitle->setText(strings.readyCalloutTitle());
    m_calloutSubtitle->setText(strings.readyCalloutSubtitle());
    // The indexes follow the order of kNavTargets.
    m_navButtons[0]->setText(mnemonicSafe(strings.navMerge()));
    m_navButtons[1]->setText(mnemonicSafe(strings.navSplit()));
    m_navButtons[2]->setText(id ? QStringLiteral("Sertifikat") : QStringLiteral("Certificate"));
    m_navButtons[3]->setText(id ? QStringLiteral("Kirim Email") : QStringLiteral("Send Email"));
}

QCoro::Task<void> FileManagerScreen::pickFiles()
{
    // The page may be destroyed while the dialog is open. The coroutine's this pointer would not
    // show that, but the QPointer turns null, so it is tested after the wait and before m_scope is
    // used.
    QPointer<FileManagerScreen> self(this);
    const QStringList paths = co_await FileDialogs::pickSpreadsheetFiles();
    // An empty list leaves the workspace as it is.
    if (!self || paths.isEmpty())
        co_return;
    workspaceFilesProvider(m_scope).addFiles(paths);
}

void FileManagerScreen::openEditor(int fileIndex, int sheetIndex)
{
    const WorkspaceFilesState& state = workspaceFilesProvider(m_scope).state();
    // The index was stored in a card at its last refresh, so it is checked against the list as it
    // is now; outside that range the click does nothing.
    if (fileIndex < 0 || fileIndex >= state.files.size())
        return;
    ExcelEditorDialog::show(this, m_scope, state.files[fileIndex], sheetIndex);
}

// Style sheets have no variables, so the entire text is built again from the current colours.
// Child widgets inherit it, which is how the chip and divider rules reach the widgets inside the
// cards.
void FileManagerScreen::applyColors()
{
    const PageColors c = pageColors();
    // The callout and the chip hover colour are the primary colour made translucent, with more
    // opacity on dark themes: 0.14 against 0.07 for the fill, and 0.2 against 0.08 for the hover.
    QColor calloutFill = c.primary;
    calloutFill.setAlphaF(c.dark ? 0.14f : 0.07f);
    QColor calloutBorder = c.primary;
    calloutBorder.setAlphaF(0.3f);
    QColor errorBorder = c.error;
    errorBorder.setAlphaF(0.35f);
    QColor chipHover = c.primary;
    chipHover.setAlphaF(c.dark ? 0.2f : 0.08f);
    // Each piece is filled by its own arg call before the pieces are joined, so the placeholder
    // numbers start again at 1 in every piece and must match only that call's arguments.
    setStyleSheet(
        commonPageStyleSheet(c)
        + QStringLiteral("QWidget#fileManagerContent{background:%1;}").arg(css(c.pageBackground))
        + QStringLiteral("QFrame#errorBox{background:%1;border:1px solid %2;border-radius:10px;}"
                         "QLabel#errorText{color:%3;}")
              .arg(css(c.errorTint), css(errorBorder), css(c.error))
        + QStringLiteral("QFrame#readyCallout{background:%1;border:1px solid %2;border-radius:12px;}")
              .arg(css(calloutFill), css(calloutBorder))
        + QStringLiteral("QFrame#cardDivider{background:%1;border:none;}").arg(css(c.cardBorder))
        + QStringLiteral("QPushButton#sheetChip{background:%1;border:1px solid %2;border-radius:8px;padding:0;"
                         "text-align:left;}QPushButton#sheetChip:hover{background:%3;border-color:%4;}"
                         "QLabel#sheetChipName{font-weight:600;font-size:13px;}"
                         "QLabel#sheetChipDims{color:%5;font-size:12px;}")
              .arg(css(c.subtleFill), css(c.cardBorder), css(chipHover), css(c.primary), css(c.mutedText)));
    // Icons are drawn in a given colour, which the style sheet cannot change, so they are made
    // again here.
    m_errorIcon->setPixmap(pageIconPixmap(PageIcon::Warning, c.error, 22, devicePixelRatioF()));
    m_calloutIcon->setPixmap(pageIconPixmap(PageIcon::Check, c.primary, 22, devicePixelRatioF()));
    m_addButton->setIcon(pageIcon(PageIcon::Add, c.dark ? QColor(Qt::black) : QColor(Qt::white)));
    m_clearButton->setIcon(pageIcon(PageIcon::Delete, c.error));
    // Same order as kNavTargets, since the loop below pairs icons with buttons by index.
    const PageIcon navIcons[] = {PageIcon::Merge, PageIcon::Split, PageIcon::Certificate, PageIcon::Email};
    for (int i = 0; i < m_navButtons.size(); ++i)
        m_navButtons[i]->setIcon(pageIcon(navIcons[i], c.dark ? QColor(Qt::black) : QColor(Qt::white)));
    m_spinner->setColor(c.primary);
    // Cards hold pixmaps and label style sheets of their own, which the page's new style sheet
    // does not replace.
    for (FileCard* card : m_cards)
        card->applyColors();
}

} // namespace vorda
