/*
 * Shows one history entry as a card and hands clicks on its buttons to callbacks set by the owner.
 * The constructor builds the widgets once and leaves the texts empty; setItem then stores the
 * entry, fills in the texts, decides which buttons show and ends with applyColors. The click
 * handlers and applyColors read the stored entry, so one card can be given another entry at any
 * time without new connections. A theme change needs only applyColors.
 */
#include "features/history/presentation/history_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/localization/app_strings.h"
#include "core/widgets/mnemonic_text.h"
#include "core/widgets/page_icons.h"
#include "core/widgets/page_style.h"

namespace vorda {

namespace {

// Each kind has its case and there is no default, so a compiler with switch warnings on can point
// out a newly added kind. The return after the switch uses the merge icon for values outside the
// enum.
PageIcon kindIcon(ActivityType type)
{
    switch (type) {
    case ActivityType::merge:
        return PageIcon::Merge;
    case ActivityType::split:
        return PageIcon::Split;
    case ActivityType::sendEmail:
        return PageIcon::Email;
    case ActivityType::certificate:
        return PageIcon::Certificate;
    }
    return PageIcon::Merge;
}

// Plain text format matters because titles and descriptions come from stored records: with the
// automatic format of QLabel, a title such as "<b>Q1</b>" would be rendered as markup instead of
// shown as typed.
QLabel* plainLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The role and compact properties are hooks for style sheet selectors. They are set before the
// button is first shown, so no repolish is needed; changing them later would need one.
QPushButton* actionButton(QWidget* parent, const char* name)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("role", QStringLiteral("outline"));
    button->setProperty("compact", QStringLiteral("true"));
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(15, 15));
    return button;
}

} // namespace

// These texts are only for display. The names used in storage come from activityTypeName and do
// not depend on the language.
QString activityKindLabel(ActivityType type, bool indonesian)
{
    switch (type) {
    case ActivityType::merge:
        return indonesian ? QStringLiteral("Gabung Sheet") : QStringLiteral("Merge Sheet");
    case ActivityType::split:
        return indonesian ? QStringLiteral("Bagi Data") : QStringLiteral("Split Data");
    case ActivityType::sendEmail:
        return indonesian ? QStringLiteral("Kirim Email") : QStringLiteral("Send Email");
    case ActivityType::certificate:
        return indonesian ? QStringLiteral("Sertifikat") : QStringLiteral("Certificate");
    }
    return {};
}

QString historyDateText(const QDateTime& timestamp)
{
    // QDateTime::toString formats with the C locale, so months stay English.
    return timestamp.toLocalTime().toString(QStringLiteral("dd MMM yyyy, HH:mm:ss"));
}

// Only the ending of the path counts, and the file itself is not looked at: "Report.XLSX" passes,
// "report.xlsx.bak" does not.
bool opensInSheetEditor(const QString& path)
{
    const QString lower = path.toLower();
    return lower.endsWith(QStringLiteral(".xlsx")) || lower.endsWith(QStringLiteral(".xls"))
        || lower.endsWith(QStringLiteral(".csv"));
}

HistoryCard::HistoryCard(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("historyCard"));
    setProperty("role", QStringLiteral("card"));
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(18, 16, 12, 16);
    outer->setSpacing(16);

    m_kindIcon = new QLabel(this);
    m_kindIcon->setObjectName(QStringLiteral("historyKindIcon"));
    m_kindIcon->setFixedSize(44, 44);
    m_kindIcon->setAlignment(Qt::AlignCenter);
    // Aligned to the top so that the icon stays beside the first row when a long title or
    // description wraps and the card grows.
    outer->addWidget(m_kindIcon, 0, Qt::AlignTop);

    auto* body = new QVBoxLayout;
    body->setSpacing(6);
    auto* first = new QHBoxLayout;
    first->setSpacing(10);
    m_kind = plainLabel(this, "historyKind");
    m_date = plainLabel(this, "historyDate");
    m_date->setProperty("role", QStringLiteral("muted"));
    m_status = plainLabel(this, "historyStatus");
    first->addWidget(m_kind);
    first->addWidget(m_date);
    first->addStretch(1);
    first->addWidget(m_status);
    body->addLayout(first);
    m_title = plainLabel(this, "historyTitle");
    m_title->setWordWrap(true);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(15);
    m_title->setFont(titleFont);
    body->addWidget(m_title);
    m_description = plainLabel(this, "historyDescription");
    m_description->setWordWrap(true);
    m_description->setProperty("role", QStringLiteral("muted"));
    body->addWidget(m_description);

    // The three buttons sit in a widget of their own, so that setItem can hide the whole row with
    // its margins, and hasActionRow can ask about it.
    m_actions = new QWidget(this);
    auto* actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 6, 0, 0);
    actions->setSpacing(8);
    m_editorButton = actionButton(m_actions, "historyOpenEditor");
    m_openFileButton = actionButton(m_actions, "historyOpenFile");
    m_openFolderButton = actionButton(m_actions, "historyOpenFolder");
    actions->addWidget(m_editorButton);
    actions->addWidget(m_openFileButton);
    actions->addWidget(m_openFolderButton);
    actions->addStretch(1);
    body->addWidget(m_actions);
    // The stretch of 1 gives all spare width to the text column; the icon and the delete button
    // keep their own size.
    outer->addLayout(body, 1);

    m_deleteButton = new QToolButton(this);
    m_deleteButton->setObjectName(QStringLiteral("historyDelete"));
    m_deleteButton->setProperty("role", QStringLiteral("dangerIcon"));
    m_deleteButton->setIconSize(QSize(16, 16));
    m_deleteButton->setCursor(Qt::PointingHandCursor);
    outer->addWidget(m_deleteButton, 0, Qt::AlignTop);

    // The handlers look at m_item at the moment of the click, so they follow the latest setItem.
    // An unset callback or an absent path makes the click do nothing; without the test, calling an
    // empty std::function would throw and dereferencing an empty optional would be undefined.
    connect(m_editorButton, &QPushButton::clicked, this, [this] {
        if (onOpenEditor && m_item.outputFilePath)
            onOpenEditor(*m_item.outputFilePath);
    });
    connect(m_openFileButton, &QPushButton::clicked, this, [this] {
        if (onOpenFile && m_item.outputFilePath)
            onOpenFile(*m_item.outputFilePath);
    });
    connect(m_openFolderButton, &QPushButton::clicked, this, [this] {
        if (onOpenFolder && m_item.outputDirectory)
            onOpenFolder(*m_item.outputDirectory);
    });
    connect(m_deleteButton, &QToolButton::clicked, this, [this] {
        if (onDelete)
            onDelete(m_item.id);
    });
}

void HistoryCard::setItem(const HistoryItem& item, const AppStrings& strings)
{
    // Stored before applyColors runs at the end, because the colours are taken from the kind and
    // success flag in m_item.
    m_item = item;
    const bool id = strings.language == AppLanguage::id;
    m_kind->setText(activityKindLabel(item.activityType, id));
    m_date->setText(historyDateText(item.timestamp));
    m_status->setText(item.isSuccess ? strings.statusSuccess() : strings.statusFailed());
    m_title->setText(item.title);
    m_description->setText(item.description);
    // An empty description is hidden so that it takes no line and no spacing in the card.
    m_description->setVisible(!item.description.isEmpty());

    // An empty path is treated like an absent one when choosing the buttons.
    const bool hasFile = item.outputFilePath && !item.outputFilePath->isEmpty();
    const bool hasFolder = item.outputDirectory && !item.outputDirectory->isEmpty();
    m_editorButton->setText(id ? QStringLiteral("Buka Editor") : QStringLiteral("Open Editor"));
    // hasFile is tested first, which keeps the dereference from touching an empty optional. A .pdf
    // output therefore gets the open file button but no editor button.
    m_editorButton->setVisible(hasFile && opensInSheetEditor(*item.outputFilePath));
    // A button takes "&" in its text as the mark of a shortcut letter, which is why the translated
    // texts pass through mnemonicSafe.
    m_openFileButton->setText(mnemonicSafe(strings.openOutputFile()));
    m_openFileButton->setVisible(hasFile);
    m_openFolderButton->setText(mnemonicSafe(strings.openFolderInExplorer()));
    m_openFolderButton->setVisible(hasFolder);
    m_actions->setVisible(item.outputFilePath.has_value() || item.outputDirectory.has_value());
    m_deleteButton->setToolTip(strings.deleteFromHistoryTooltip());
    applyColors();
}

bool HistoryCard::hasActionRow() const
{
    // isHidden tells whether the row itself was hidden; isVisible would also be false whenever a
    // parent is not on screen.
    return !m_actions->isHidden();
}

// Run by setItem and again on a theme change. It depends only on m_item and the current page
// colours, so repeating it is harmless, and before the first setItem it uses the default entry:
// merge, successful.
void HistoryCard::applyColors()
{
    const PageColors c = pageColors();
    const QColor kind = activityTypeColor(m_item.activityType);
    QColor kindTint = kind;
    kindTint.setAlphaF(c.dark ? 0.22f : 0.12f);
    // On a dark page lighter(150) raises the brightness of the kind colour by half, to keep the
    // text readable on its own faint tint.
    const QColor kindText = c.dark ? kind.lighter(150) : kind;
    const QColor status = m_item.isSuccess ? (c.dark ? QColor(0x4A, 0xDE, 0x80) : QColor(0x10, 0x7C, 0x41)) : c.error;
    QColor statusTint = status;
    statusTint.setAlphaF(c.dark ? 0.18f : 0.1f);
    m_kindIcon->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;").arg(css(kindTint)));
    // The pixmap is drawn for the pixel ratio of the screen at this moment, so it stays sharp on a
    // scaled display.
    m_kindIcon->setPixmap(pageIconPixmap(kindIcon(m_item.activityType), kindText, 22, devicePixelRatioF()));
    m_kind->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:6px;padding:2px 8px;"
                                         "font-size:11px;font-weight:700;")
                              .arg(css(kindTint), css(kindText)));
    m_status->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:6px;padding:2px 8px;"
                                           "font-size:11px;font-weight:700;")
                                .arg(css(statusTint), css(status)));
    m_editorButton->setIcon(pageIcon(PageIcon::Edit, c.outlineButtonText));
    m_openFileButton->setIcon(pageIcon(PageIcon::OpenInNew, c.outlineButtonText));
    m_openFolderButton->setIcon(pageIcon(PageIcon::Folder, c.outlineButtonText));
    m_deleteButton->setIcon(pageIcon(PageIcon::Close, c.mutedText));
}

QString HistoryCard::kindText() const { return m_kind->text(); }
QString HistoryCard::dateText() const { return m_date->text(); }
QString HistoryCard::statusText() const { return m_status->text(); }
QString HistoryCard::titleText() const { return m_title->text(); }
QString HistoryCard::descriptionText() const { return m_description->text(); }

} // namespace vorda
