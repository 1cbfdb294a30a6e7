/*
 * Presents the stored activities as a filtered, searchable list and keeps it in step with the
 * history and language providers. Chips, search box, delete and clear actions only call the
 * history provider; its stateChanged signal leads to refresh, which rewrites every text and
 * assigns the filtered entries to a pool of cards. Colours take a separate path through
 * applyColors, run at the start and on theme changes. The widgets have to exist before either of
 * the two runs, so buildLayout comes first in the constructor.
 */
#include "features/history/presentation/history_screen.h"

#include <optional>

#include <QAction>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/localization/language_notifier.h"
#include "core/providers/provider_scope.h"
#include "core/utils/file_dialogs.h"
#include "core/widgets/mnemonic_text.h"
#include "core/widgets/page_icons.h"
#include "core/widgets/page_style.h"
#include "features/excel_editor/presentation/excel_editor_dialog.h"
#include "features/history/presentation/history_card.h"
#include "features/history/providers/history_provider.h"

namespace vorda {

namespace {

// The chips in order: all kinds, then each kind.
const std::optional<ActivityType> kFilters[] = {
    std::nullopt, ActivityType::merge, ActivityType::split, ActivityType::sendEmail, ActivityType::certificate,
};

// Passing no role leaves the property unset, so style rules that select on a role do not match the
// label.
QLabel* plainLabel(QWidget* parent, const char* name, const char* role = nullptr)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    if (role)
        label->setProperty("role", QString::fromLatin1(role));
    return label;
}

} // namespace

// The scope is kept by reference and used by later clicks and signals, so it must outlive the
// screen.
HistoryScreen::HistoryScreen(ProviderScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
{
    setObjectName(QStringLiteral("historyScreen"));
    buildLayout();
    // With this as the context object, Qt drops both connections when the screen is destroyed, and
    // the captured pointer is not used afterwards.
    connect(&historyProvider(m_scope), &NotifierBase::stateChanged, this, [this] { refresh(); });
    connect(&languageProvider(m_scope), &NotifierBase::stateChanged, this, [this] { refresh(); });
    onThemeChanged(this, [this] { applyColors(); });
    // No cards exist yet at this point; those created by the refresh below colour themselves in
    // setItem.
    applyColors();
    refresh();
}

HistoryScreen::~HistoryScreen() = default;

// Creates the widgets and connections without most texts, icons or colours, which refresh and
// applyColors supply. Runs once, since a second run would append a second set of chips.
void HistoryScreen::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 28, 32, 24);
    layout->setSpacing(18);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    m_headerIcon = new QLabel(this);
    m_headerIcon->setObjectName(QStringLiteral("historyHeaderIcon"));
    m_headerIcon->setFixedSize(48, 48);
    m_headerIcon->setAlignment(Qt::AlignCenter);
    header->addWidget(m_headerIcon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_title = plainLabel(this, "pageTitle", "pageTitle");
    m_subtitle = plainLabel(this, "pageSubtitle", "muted");
    m_subtitle->setWordWrap(true);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    header->addLayout(titles, 1);
    m_clearButton = new QPushButton(this);
    m_clearButton->setObjectName(QStringLiteral("clearHistoryButton"));
    m_clearButton->setProperty("role", QStringLiteral("dangerOutline"));
    m_clearButton->setCursor(Qt::PointingHandCursor);
    header->addWidget(m_clearButton, 0, Qt::AlignVCenter);
    layout->addLayout(header);
    connect(m_clearButton, &QPushButton::clicked, this, [this] { _showClearAllConfirmDialog(); });

    auto* filters = new QHBoxLayout;
    filters->setSpacing(8);
    // One chip for each entry of kFilters, appended in the same order, because refresh finds the
    // label and filter of a chip by its index.
    for (const auto& filter : kFilters) {
        auto* chip = new QPushButton(this);
        chip->setObjectName(QStringLiteral("historyFilterChip"));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        // The filter is copied into the handler, so every chip keeps its own value. A click on a
        // checkable button has already flipped its checked state by the time this runs.
        connect(chip, &QPushButton::clicked, this, [this, filter] {
            historyProvider(m_scope).setFilterType(filter);
            refresh(); // a click on the selected chip keeps it selected
        });
        filters->addWidget(chip);
        m_filterChips.append(chip);
    }
    filters->addStretch(1);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("historySearch"));
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumWidth(260);
    m_search->setMaximumWidth(340);
    // Added with an empty icon; applyColors gives it one in the colour of the current theme.
    m_searchAction = m_search->addAction(QIcon(), QLineEdit::LeadingPosition);
    filters->addWidget(m_search);
    layout->addLayout(filters);
    // There is no direct refresh here: the list follows through the stateChanged connection made
    // in the constructor. Setting the text from code would trigger this too, as textChanged is not
    // limited to typing.
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString& text) { historyProvider(m_scope).setSearchQuery(text); });

    // The order of the pages matters: the list is added first and gets index 0, the empty state
    // gets index 1, and refresh selects them by these numbers.
    m_body = new QStackedWidget(this);
    auto* scroll = new QScrollArea(m_body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Without a horizontal bar the cards have to fit the width, and long titles wrap instead of
    // scrolling sideways.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listPage = new QWidget(scroll);
    m_listPage->setObjectName(QStringLiteral("historyList"));
    auto* list = new QVBoxLayout(m_listPage);
    list->setContentsMargins(0, 0, 6, 0);
    list->setSpacing(12);
    // Cards get an inner layout of their own, so that a card added later still lands above the
    // stretch that follows. That stretch keeps a short list at the top instead of spreading it
    // over the page.
    m_cardsLayout = new QVBoxLayout;
    m_cardsLayout->setSpacing(12);
    list->addLayout(m_cardsLayout);
    list->addStretch(1);
    scroll->setWidget(m_listPage);
    m_body->addWidget(scroll);

    m_emptyState = new QWidget(m_body);
    m_emptyState->setObjectName(QStringLiteral("historyEmpty"));
    auto* empty = new QVBoxLayout(m_emptyState);
    empty->setAlignment(Qt::AlignCenter);
    empty->setSpacing(10);
    m_emptyIcon = new QLabel(m_emptyState);
    m_emptyIcon->setFixedSize(72, 72);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptyIcon, 0, Qt::AlignHCenter);
    m_emptyTitle = plainLabel(m_emptyState, "historyEmptyTitle", "sectionTitle");
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptyTitle);
    m_emptyText = plainLabel(m_emptyState, "historyEmptyText", "muted");
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    m_emptyText->setMaximumWidth(520);
    empty->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    m_body->addWidget(m_emptyState);
    layout->addWidget(m_body, 1);
}

// Rebuilds everything shown from the current provider state and remembers nothing of the previous
// call, so it may run as often as needed and after any change.
void HistoryScreen::refresh()
{
    const HistoryState& state = historyProvider(m_scope).state();
    const AppStrings strings = stringsProvider(m_scope);

    m_title->setText(strings.historyTitle());
    m_subtitle->setText(strings.historySubtitle());
    m_clearButton->setText(mnemonicSafe(strings.clearAllHistory()));
    // Depends on all entries, not on the filtered ones: the button stays while a search hides
    // every card, since clearing concerns the whole history.
    m_clearButton->setVisible(!state.items.isEmpty());

    // Must stay in the order of kFilters and have as many entries, because the loop below uses one
    // index for the chips, these labels and the filters.
    const QString labels[] = {
        strings.allFilterCount(state.items.size()),
        strings.mergeFilterCount(state.mergeCount()),
        strings.splitFilterCount(state.splitCount()),
        strings.sendEmailFilterCount(state.sendEmailCount()),
        strings.certificateFilterCount(state.certificateCount()),
    };
    for (int i = 0; i < m_filterChips.size(); ++i) {
        m_filterChips[i]->setText(mnemonicSafe(labels[i]));
        // Two empty optionals compare equal, so the first chip is the checked one when no kind is
        // selected. setChecked does not emit clicked, so this cannot call the chip handler again.
        m_filterChips[i]->setChecked(kFilters[i] == state.filterType);
    }
    m_search->setPlaceholderText(strings.searchHistoryHint());

    const QList<HistoryItem> shown = state.filteredItems();
    // The pool grows to the longest list shown so far and is not shrunk. After 5 entries and then
    // 3, cards 0 to 2 are refilled and cards 3 and 4 hidden; a later list of 6 creates just one
    // more card.
    while (m_cards.size() < shown.size()) {
        auto* card = new HistoryCard(m_listPage);
        // Set once for each card and not on reuse: the card passes in the path or id of its
        // present entry, so nothing here is tied to a particular one.
        card->onOpenEditor = [this](const QString& path) { ExcelEditorDialog::showFromFilePath(this, m_scope, path); };
        card->onOpenFile = [](const QString& path) { FileDialogs::openFileInDefaultApp(path); };
        card->onOpenFolder = [](const QString& folder) { FileDialogs::openFolderInExplorer(folder); };
        card->onDelete = [this](const QString& id) { historyProvider(m_scope).deleteItem(id); };
        m_cardsLayout->addWidget(card);
        m_cards.append(card);
    }
    for (int i = 0; i < m_cards.size(); ++i) {
        const bool used = i < shown.size();
        // A surplus card is only hidden and keeps its former entry until it is needed again.
        if (used)
            m_cards[i]->setItem(shown[i], strings);
        m_cards[i]->setVisible(used);
    }

    m_emptyTitle->setText(strings.noHistoryTitle());
    // Tells an empty history from a search or filter without a match: with 4 stored entries and
    // none shown, the filtered text appears.
    m_emptyText->setText(state.items.isEmpty() ? strings.noHistoryDefault() : strings.noHistoryFiltered());
    m_body->setCurrentIndex(shown.isEmpty() ? 1 : 0);
}

// Leaves out the surplus cards of the pool and keeps the display order. Testing isHidden instead
// of isVisible makes the result correct even while the screen itself is not shown.
QList<HistoryCard*> HistoryScreen::visibleCards() const
{
    QList<HistoryCard*> cards;
    for (HistoryCard* card : m_cards)
        if (!card->isHidden())
            cards.append(card);
    return cards;
}

void HistoryScreen::_showClearAllConfirmDialog()
{
    const AppStrings strings = stringsProvider(m_scope);
    const PageColors c = pageColors();
    // The dialog outlives this method, so it is created on the heap. WA_DeleteOnClose frees it
    // after either button, and as a child of the screen it is also freed with the screen.
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("clearHistoryDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(strings.clearHistoryDialogTitle());
    // The background rule selects by object name, so it reaches the dialog itself and not the
    // widgets inside it.
    dialog->setStyleSheet(commonPageStyleSheet(c)
                          + QStringLiteral("QDialog#clearHistoryDialog{background:%1;}").arg(css(c.card)));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(14);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto* icon = new QLabel(dialog);
    icon->setPixmap(pageIconPixmap(PageIcon::Warning, c.error, 26, dialog->devicePixelRatioF()));
    titleRow->addWidget(icon);
    auto* title = plainLabel(dialog, "clearHistoryDialogTitle", "sectionTitle");
    title->setText(strings.clearHistoryDialogTitle());
    titleRow->addWidget(title, 1);
    layout->addLayout(titleRow);
    auto* text = plainLabel(dialog, "clearHistoryDialogDesc");
    text->setText(strings.clearHistoryDialogDesc());
    text->setWordWrap(true);
    text->setMinimumWidth(380);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(strings.language == AppLanguage::id ? QStringLiteral("Batalkan")
                                                                       : QStringLiteral("Cancel"),
                                   dialog);
    cancel->setObjectName(QStringLiteral("clearHistoryCancel"));
    cancel->setProperty("role", QStringLiteral("text"));
    auto* confirm = new QPushButton(mnemonicSafe(strings.clearAll()), dialog);
    confirm->setObjectName(QStringLiteral("clearHistoryConfirm"));
    confirm->setProperty("role", QStringLiteral("danger"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    // Cancelling closes the dialog without touching the history.
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The dialog is the context object here, so the connection ends with it and the handler cannot
    // run on a deleted dialog.
    connect(confirm, &QPushButton::clicked, dialog, [this, dialog] {
        historyProvider(m_scope).clearAll(); // not awaited: the dialog closes at once
        dialog->accept();
    });
    // Makes the dialog modal to its window and returns at once, unlike exec, which would run a
    // nested event loop here.
    dialog->open();
}

// Replaces the whole style sheet of the screen and redraws the tinted icons, because a pixmap does
// not follow a style sheet change. Called on each theme change, it must therefore cover every
// coloured part.
void HistoryScreen::applyColors()
{
    const PageColors c = pageColors();
    QColor chipChecked = c.primary;
    chipChecked.setAlphaF(c.dark ? 0.24f : 0.12f);
    QColor hover = c.text;
    hover.setAlphaF(0.06f);
    // Each arg call binds to its own literal before the parts are joined, so numbering starts
    // again at %1 in each; in the chip rules %6 is used twice, for text and border. The screen's
    // rules come after the common ones, so they win where both match equally strongly.
    setStyleSheet(commonPageStyleSheet(c)
                  + QStringLiteral("QWidget#historyScreen{background:%1;}QWidget#historyList{background:transparent;}")
                        .arg(css(c.pageBackground))
                  + QStringLiteral("QPushButton#historyFilterChip{background:%1;color:%2;border:1px solid %3;"
                                   "border-radius:15px;padding:0px 14px;min-height:30px;max-height:30px;font-size:13px;font-weight:600;}"
                                   "QPushButton#historyFilterChip:hover{background:%4;}"
                                   "QPushButton#historyFilterChip:checked{background:%5;color:%6;border-color:%6;}")
                        .arg(css(c.card), css(c.outlineButtonText), css(c.cardBorder), css(hover),
                             css(chipChecked), css(c.primary))
                  + QStringLiteral("QLineEdit#historySearch{padding:8px 12px;}"));
    QColor tint = c.primary;
    tint.setAlphaF(c.dark ? 0.2f : 0.1f);
    m_headerIcon->setStyleSheet(QStringLiteral("background:%1;border-radius:12px;").arg(css(tint)));
    m_headerIcon->setPixmap(pageIconPixmap(PageIcon::History, c.primary, 26, devicePixelRatioF()));
    m_emptyIcon->setPixmap(pageIconPixmap(PageIcon::History, c.mutedText, 64, devicePixelRatioF()));
    m_clearButton->setIcon(pageIcon(PageIcon::Delete, c.error));
    m_searchAction->setIcon(pageIcon(PageIcon::Search, c.mutedText));
    // Icons and tints of the cards are set on their own widgets, so the sheet above does not reach
    // them. Hidden cards are recoloured too.
    for (HistoryCard* card : m_cards)
        card->applyColors();
}

} // namespace vorda
