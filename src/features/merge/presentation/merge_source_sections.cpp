/*
 * Builds two cards that work on the same list of merge sources: one shows the list as rows that
 * can be dragged, edited and removed, the other fills it from the files of the workspace. The
 * constructors lay out widgets without text, and refresh then supplies text, icons, visibility and
 * most click handlers, so it has to run before a card is usable. Clicks and drops that change the
 * list go to the merge notifier, and a card shows the outcome at its next refresh. Rows and file
 * buttons are rebuilt only when what they show has changed.
 */
#include "features/merge/presentation/merge_source_sections.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/providers/workspace_files_provider.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/mnemonic_text.h"
#include "core/widgets/page_icons.h"
#include "core/widgets/page_style.h"
#include "core/widgets/widget_helpers.h"
#include "features/excel_editor/presentation/excel_editor_dialog.h"
#include "features/merge/presentation/merge_icons.h"
#include "features/merge/providers/merge_two_sheets_provider.h"
#include "features/merge/services/merge_key_matching.h"

namespace vorda {

// The payload under this type is the dragged row's zero-based index as decimal text, written by
// DragHandle and parsed again in dropEvent.
const QString SourceListWidget::mimeType = QStringLiteral("application/x-vorda-merge-source-index");

namespace {

// The handle an entry is dragged by.
class DragHandle final : public QLabel {
public:
    // The index is fixed for the life of the handle. It stays in step with the list because
    // AppendSection::refresh makes new rows, and so new handles, whenever the sources change.
    DragHandle(int index, QWidget* parent)
        : QLabel(parent)
        , m_index(index)
    {
        setObjectName(QStringLiteral("dragHandle"));
        setCursor(Qt::OpenHandCursor);
        setFixedSize(24, 24);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The press point is the origin from which mouseMoveEvent measures how far the pointer has
        // travelled.
        m_pressAt = event->position().toPoint();
        // A plain QLabel lets the press pass on to its parent, which would then receive the moves.
        // Accepting it here makes the handle the widget that gets them.
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // A drag starts only with the left button held and after the platform's drag distance, so
        // a slightly shaky click does nothing. With a distance of 10, a move from (5, 5) to (9,
        // 12) counts as 4 + 7 = 11 and starts one.
        if (!(event->buttons() & Qt::LeftButton)
            || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return;
        auto* drag = new QDrag(this);
        auto* mime = new QMimeData;
        mime->setData(SourceListWidget::mimeType, QByteArray::number(m_index));
        drag->setMimeData(mime);
        // The picture under the pointer is a snapshot of the whole row, not just of the handle, as
        // the handle's parent is the row frame.
        if (QWidget* entry = parentWidget())
            drag->setPixmap(entry->grab());
        // This call blocks in its own event loop until the button is released, so dropEvent and
        // the reorder it triggers run before it returns.
        drag->exec(Qt::MoveAction);
    }

private:
    int m_index;
    QPoint m_pressAt;
};

// The object name and the role property are set here so that style sheets and tests can select the
// button; the caller adds the icon and the tooltip.
QToolButton* smallIconButton(QWidget* parent, const char* name, const char* role)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("role", QString::fromLatin1(role));
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(32, 32);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The workspace's record of the file at `path` as it is now.
std::optional<ParsedFileModel> workspaceFile(ProviderScope& scope, const QString& path)
{
    for (const ParsedFileModel& file : workspaceFilesProvider(scope).state().files)
        if (file.filePath == path)
            return file;
    return std::nullopt;
}

// Prefers the workspace's copy of the file, matched by path, and opens it at the sheet the source
// names. A file that is not in the workspace is opened from its path instead, and then no sheet is
// chosen.
void openSourceInEditor(QWidget* context, ProviderScope& scope, const SheetSourceConfig& source)
{
    const WorkspaceFilesState& workspace = workspaceFilesProvider(scope).state();
    for (const ParsedFileModel& file : workspace.files) {
        if (file.filePath != source.filePath)
            continue;
        // If no sheet has the source's name, for example after a rename, the index stays 0 and the
        // editor is asked for the first sheet.
        int index = 0;
        for (int i = 0; i < file.sheets.size(); ++i) {
            if (file.sheets.at(i).name == source.sheetName) {
                index = i;
                break;
            }
        }
        ExcelEditorDialog::show(context, scope, file, index);
        return;
    }
    ExcelEditorDialog::showFromFilePath(context, scope, source.filePath);
}

} // namespace

// ---- SourceListWidget ----

SourceListWidget::SourceListWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("sourceList"));
    // Without this Qt delivers no drag or drop events to the widget.
    setAcceptDrops(true);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
}

// Turns a height in the list into a gap between rows, from 0 (before the first) to the row count
// (after the last). The last visible row whose centre lies above y decides. With three rows 50
// high and 8 apart, the centres are at 24, 82 and 140, so y = 100 gives 2, the gap between the
// second and third rows.
int SourceListWidget::dropIndexAt(int y) const
{
    int index = 0;
    for (int i = 0; i < m_layout->count(); ++i) {
        QWidget* w = m_layout->itemAt(i)->widget();
        // Items without a visible widget cannot decide the gap, but they still count in i, so the
        // result remains a layout index.
        if (!w || !w->isVisible())
            continue;
        if (y > w->geometry().center().y())
            index = i + 1;
    }
    return index;
}

void SourceListWidget::dragEnterEvent(QDragEnterEvent* event)
{
    // Qt sends the later move and drop events only if the enter event was accepted. Drags of other
    // kinds, such as files, are left unaccepted here.
    if (event->mimeData()->hasFormat(mimeType))
        event->acceptProposedAction();
}

void SourceListWidget::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasFormat(mimeType))
        event->acceptProposedAction();
}

void SourceListWidget::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasFormat(mimeType))
        return;
    bool ok = false;
    // toInt reports text that is not a number through ok, and such a drop ends without calling
    // onReorder. The range of the number is not checked here.
    const int oldIndex = event->mimeData()->data(mimeType).toInt(&ok);
    if (!ok)
        return;
    event->acceptProposedAction();
    // The gap is counted with the dragged row still in its place. Dragging the first of three rows
    // to the end therefore reports 0 and 3, not 0 and 2, and the receiver of onReorder has to work
    // with that convention.
    const int newIndex = dropIndexAt(event->position().toPoint().y());
    if (onReorder)
        onReorder(oldIndex, newIndex);
}

// ---- AppendSection ----

AppendSection::AppendSection(QWidget* parent)
    : QFrame(parent)
{
    // The helper returns the title row without placing it in the body, which lets the two buttons
    // be added to it before it goes in at the top.
    const SectionCardTop top = sectionCardTop(this, "appendSection", "sourcesTitle", 14);
    auto* v = top.body;
    auto* titleRow = top.titleRow;
    m_icon = top.icon;
    m_title = top.title;
    m_clear = new QPushButton(this);
    m_clear->setObjectName(QStringLiteral("clearSourcesButton"));
    m_clear->setProperty("role", QStringLiteral("text"));
    m_clear->setCursor(Qt::PointingHandCursor);
    m_add = new QPushButton(this);
    m_add->setObjectName(QStringLiteral("addSheetButton"));
    m_add->setProperty("role", QStringLiteral("primary"));
    m_add->setCursor(Qt::PointingHandCursor);
    titleRow->addWidget(m_clear);
    titleRow->addWidget(m_add);
    v->addLayout(titleRow);
    // Connected once, because the lambda looks up onAddSheet at the moment of the click. The
    // callback can be set or replaced later, and an unset one makes the click do nothing.
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (onAddSheet)
            onAddSheet();
    });

    // The empty box and the list both sit in the layout all the time; refresh shows exactly one of
    // them, depending on whether there are sources.
    m_empty = new QFrame(this);
    m_empty->setObjectName(QStringLiteral("noSourcesBox"));
    auto* emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setContentsMargins(20, 26, 20, 26);
    emptyLayout->setSpacing(6);
    m_emptyIcon = new QLabel(m_empty);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyIcon);
    m_emptyTitle = mergeLabel(m_empty, "noSourcesTitle");
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyTitle->setStyleSheet(QStringLiteral("QLabel{font-weight:700;}"));
    m_emptySubtitle = mergeLabel(m_empty, "noSourcesSubtitle", "muted");
    m_emptySubtitle->setAlignment(Qt::AlignCenter);
    m_emptySubtitle->setWordWrap(true);
    emptyLayout->addWidget(m_emptyTitle);
    emptyLayout->addWidget(m_emptySubtitle);
    v->addWidget(m_empty);

    m_list = new SourceListWidget(this);
    v->addWidget(m_list);

    // The comparison box is filled and shown by refresh, and only when a comparison is available.
    m_comparison = new QFrame(this);
    m_comparison->setObjectName(QStringLiteral("headerComparison"));
    auto* cmp = new QVBoxLayout(m_comparison);
    cmp->setContentsMargins(16, 12, 16, 14);
    cmp->setSpacing(10);
    m_comparisonTitle = mergeLabel(m_comparison, "comparisonTitle");
    m_comparisonTitle->setStyleSheet(QStringLiteral("QLabel{font-weight:700;}"));
    cmp->addWidget(m_comparisonTitle);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    m_commonChip = mergeLabel(m_comparison, "commonColumnsChip", "greenChip");
    m_extraChip = mergeLabel(m_comparison, "extraColumnsChip", "blueChip");
    chips->addWidget(m_commonChip);
    chips->addWidget(m_extraChip);
    chips->addStretch(1);
    cmp->addLayout(chips);
    v->addWidget(m_comparison);
}

// Can be called as often as needed. Fixed widgets are updated on each call, rows are replaced only
// when their content or look differs, and the header comparison is worked out anew each time.
void AppendSection::refresh(const MergePageInputs& in)
{
    const AppStrings& s = in.strings;
    const PageColors c = pageColors();
    const QList<SheetSourceConfig>& sources = in.state.config.sources;
    // The handlers below capture these two addresses and not the inputs, which need to last only
    // for this call. The notifier and the scope must outlive the handlers.
    MergeTwoSheetsNotifier* notifier = &in.notifier;
    ProviderScope* scope = &in.scope;

    m_icon->setPixmap(pageIconPixmap(PageIcon::Table, c.primary, 24, devicePixelRatioF()));
    m_title->setText(s.mergedSheetsListHeader(sources.size()));
    m_add->setText(mnemonicSafe(s.addSheet()));
    m_add->setIcon(pageIcon(PageIcon::Add, c.dark ? QColor(Qt::black) : QColor(Qt::white)));
    m_clear->setText(mnemonicSafe(s.clearSources()));
    m_clear->setEnabled(!sources.isEmpty());
    // Refresh runs many times, and without dropping the earlier connection one click would call
    // clearSources once for each past refresh.
    disconnect(m_clear, &QPushButton::clicked, nullptr, nullptr);
    connect(m_clear, &QPushButton::clicked, this, [notifier] { notifier->clearSources(); });

    m_empty->setVisible(sources.isEmpty());
    m_emptyIcon->setPixmap(pageIconPixmap(PageIcon::Rows, c.mutedText, 36, devicePixelRatioF()));
    m_emptyTitle->setText(s.noSheetsSelectedTitle());
    m_emptySubtitle->setText(s.noSheetsSelectedSubtitle());
    m_list->setVisible(!sources.isEmpty());
    // Assigning replaces the previous callback, so unlike a signal connection it needs no clearing
    // first.
    m_list->onReorder = [notifier](int oldIndex, int newIndex) { notifier->reorderSourceSheets(oldIndex, newIndex); };

    // Rebuilding on every refresh would replace rows the user may be pointing at. Language and
    // dark mode are compared too, because rows hold translated text and coloured icons made at
    // build time. The count check also catches a layout that no longer matches the list.
    if (!(sources == m_shownSources) || m_shownLanguage != s.language || m_shownDark != c.dark
        || m_list->entries()->count() != sources.size()) {
        m_shownSources = sources;
        m_shownLanguage = s.language;
        m_shownDark = c.dark;
        clearLayoutLater(m_list->entries());
        // The old buttons leave with their rows, so the lists are emptied before the loop refills
        // them in source order.
        m_editButtons.clear();
        m_removeButtons.clear();
        for (int i = 0; i < sources.size(); ++i) {
            // Copied so that the edit handler keeps its own path and sheet name, whatever happens
            // to the notifier's list.
            const SheetSourceConfig source = sources.at(i);
            auto* entry = new QFrame(m_list);
            entry->setObjectName(QStringLiteral("sourceEntry"));
            auto* row = new QHBoxLayout(entry);
            row->setContentsMargins(12, 10, 8, 10);
            row->setSpacing(12);
            auto* position = mergeLabel(entry, "positionBadge");
            // The badge counts from 1 for the reader, while the handle and the remove button use
            // the zero-based i.
            position->setText(QString::number(i + 1));
            position->setFixedSize(28, 28);
            position->setAlignment(Qt::AlignCenter);
            row->addWidget(position);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(3);
            auto* line = new QHBoxLayout;
            line->setSpacing(8);
            auto* file = new ElidedLabel(entry);
            file->setObjectName(QStringLiteral("sourceFileName"));
            file->setFullText(source.fileName);
            file->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
            file->setStyleSheet(QStringLiteral("QLabel{font-weight:600;}"));
            line->addWidget(file, 0);
            auto* arrow = mergeLabel(entry, "sourceArrow", "muted");
            arrow->setText(QStringLiteral("➔"));
            line->addWidget(arrow);
            auto* sheet = mergeLabel(entry, "sourceSheetChip", "sheetChip");
            sheet->setText(source.sheetName);
            line->addWidget(sheet);
            // The stretch takes the spare width, which keeps the arrow and the sheet chip next to
            // the file name.
            line->addStretch(1);
            texts->addLayout(line);
            auto* header = mergeLabel(entry, "sourceHeaderRow", "muted");
            header->setText(s.headerRowLabel(source.headerRow));
            texts->addWidget(header);
            row->addLayout(texts, 1);
            auto* edit = smallIconButton(entry, "editSourceButton", "icon");
            edit->setIcon(pageIcon(PageIcon::Edit, c.primary));
            edit->setToolTip(s.openEditor());
            auto* remove = smallIconButton(entry, "removeSourceButton", "dangerIcon");
            remove->setIcon(pageIcon(PageIcon::Delete, c.error));
            remove->setToolTip(s.removeSheetTooltip());
            auto* handle = new DragHandle(i, entry);
            handle->setPixmap(mergeIconPixmap(MergeIcon::DragHandle, c.mutedText, 24, devicePixelRatioF()));
            row->addWidget(edit);
            row->addWidget(remove);
            row->addWidget(handle);
            m_list->entries()->addWidget(entry);
            m_editButtons.append(edit);
            m_removeButtons.append(remove);
            // The editor gets the section as its context and not the row, because the row goes
            // away at the next rebuild.
            QWidget* context = this;
            connect(edit, &QToolButton::clicked, this, [context, scope, source] { openSourceInEditor(context, *scope, source); });
            // The captured index points at the right source only as long as the rows match the
            // list, which is why any change in the sources must rebuild them all.
            connect(remove, &QToolButton::clicked, this, [notifier, i] { notifier->removeSourceSheet(i); });
        }
    }

    // header comparison over the workspace's copies of the source sheets
    std::optional<merge_keys::HeaderComparison> comparison;
    // A comparison needs at least two sources. It stands outside the rebuild check because the
    // headers in the workspace can change while the list of sources stays the same.
    if (sources.size() >= 2) {
        const QList<SheetReference> all = in.workspace.allSheets();
        QList<QStringList> lists;
        for (const SheetSourceConfig& source : sources) {
            for (const SheetReference& ref : all) {
                if (ref.file.filePath == source.filePath && ref.sheet.name == source.sheetName) {
                    // A sheet without headers contributes no list, nor does a source whose sheet
                    // is not in the workspace, so lists can be shorter than sources.
                    if (!ref.sheet.headers.isEmpty())
                        lists.append(ref.sheet.headers);
                    break;
                }
            }
        }
        comparison = merge_keys::compareHeaderLists(lists);
    }
    // An empty result hides the box, which also removes the figures of an earlier comparison from
    // view.
    m_comparison->setVisible(comparison.has_value());
    if (comparison) {
        m_comparisonTitle->setText(QStringLiteral("✨ ") + s.visualHeaderComparatorTitle());
        m_commonChip->setText(QStringLiteral("🟢 ") + s.commonColumnsCount(comparison->commonCount));
        m_extraChip->setText(QStringLiteral("🔵 ") + s.uniqueColumnsCount(comparison->extraCount));
        // With no extra columns the blue chip is hidden instead of showing a zero.
        m_extraChip->setVisible(comparison->extraCount > 0);
    }
}

// ---- BatchSection ----

BatchSection::BatchSection(QWidget* parent)
    : QFrame(parent)
{
    const SectionCardTop top = sectionCardTop(this, "batchSection", "batchTitle", 12);
    auto* v = top.body;
    auto* titleRow = top.titleRow;
    m_icon = top.icon;
    m_title = top.title;
    v->addLayout(titleRow);
    m_desc = mergeLabel(this, "batchDesc", "muted");
    m_desc->setWordWrap(true);
    v->addWidget(m_desc);
    m_buttonsBox = new QWidget(this);
    // A flow layout wraps its items onto new lines, so a workspace with many files does not force
    // the card to grow wide.
    m_buttons = new FlowLayout(m_buttonsBox, 10);
    m_buttons->setContentsMargins(0, 4, 0, 4);
    v->addWidget(m_buttonsBox);
    m_infoBox = new QFrame(this);
    m_infoBox->setObjectName(QStringLiteral("batchInfo"));
    auto* info = new QHBoxLayout(m_infoBox);
    info->setContentsMargins(14, 10, 10, 10);
    m_info = mergeLabel(m_infoBox, "batchInfoText");
    m_info->setWordWrap(true);
    info->addWidget(m_info, 1);
    m_reset = new QPushButton(m_infoBox);
    m_reset->setObjectName(QStringLiteral("resetSelectionButton"));
    m_reset->setProperty("role", QStringLiteral("dangerText"));
    m_reset->setCursor(Qt::PointingHandCursor);
    info->addWidget(m_reset);
    v->addWidget(m_infoBox);
}

// Updates the texts and the selection line on each call, and leaves the file buttons alone unless
// their fingerprint differs from the last one shown.
void BatchSection::refresh(const MergePageInputs& in)
{
    const AppStrings& s = in.strings;
    const PageColors c = pageColors();
    MergeTwoSheetsNotifier* notifier = &in.notifier;
    m_icon->setPixmap(pageIconPixmap(PageIcon::Folder, c.primary, 24, devicePixelRatioF()));
    m_title->setText(s.batchConsolidationHeader());
    m_desc->setText(s.batchConsolidationDesc());

    const QList<ParsedFileModel> files = in.workspace.files;
    // the buttons are built again only when the files or the look change
    QStringList shape{QString::number(int(s.language)), QString::number(int(c.dark))};
    for (const ParsedFileModel& file : files) {
        shape << file.filePath << file.fileName << QString::number(file.sheets.size());
        for (const TableData& sheet : file.sheets)
            shape << sheet.name;
    }
    const bool rebuild = shape != m_shownShape;
    m_shownShape = shape;
    if (rebuild)
        rebuildButtons(in);

    // This counts the same sources that AppendSection lists, so sheets added there are included,
    // and the reset button clears those as well.
    const qsizetype count = in.state.config.sources.size();
    m_info->setText(s.currentlySelectedSheetsInfo(count));
    m_reset->setText(mnemonicSafe(s.resetSelection()));
    m_reset->setVisible(count > 0);
    // As with the clear button of the other card, the old connection is dropped so that handlers
    // do not pile up over refreshes.
    disconnect(m_reset, &QPushButton::clicked, nullptr, nullptr);
    connect(m_reset, &QPushButton::clicked, this, [notifier] { notifier->clearSources(); });
}

void BatchSection::rebuildButtons(const MergePageInputs& in)
{
    const AppStrings& s = in.strings;
    const PageColors c = pageColors();
    MergeTwoSheetsNotifier* notifier = &in.notifier;
    ProviderScope* scope = &in.scope;
    const QList<ParsedFileModel> files = in.workspace.files;
    // The old buttons are cleared out first, and the two lists are emptied with them, so that they
    // hold only the buttons made below, in file order.
    clearLayoutLater(m_buttons);
    m_fileButtons.clear();
    m_fileEditors.clear();
    m_all = new QPushButton(mnemonicSafe(s.selectAllSheetsInWorkspace(in.workspace.allSheets().size())), m_buttonsBox);
    m_all->setObjectName(QStringLiteral("selectWorkspaceButton"));
    m_all->setProperty("role", QStringLiteral("primary"));
    m_all->setIcon(pageIcon(PageIcon::Files, c.dark ? QColor(Qt::black) : QColor(Qt::white)));
    m_all->setCursor(Qt::PointingHandCursor);
    m_buttons->addWidget(m_all);
    // Every button reads the workspace when pressed: a file saved since the
    // buttons were built must not be added or edited as it was then.
    connect(m_all, &QPushButton::clicked, this,
            [notifier, scope] { notifier->selectAllSheetsInWorkspace(workspaceFilesProvider(*scope).state().files); });
    for (const ParsedFileModel& file : files) {
        auto* group = new QFrame(m_buttonsBox);
        group->setObjectName(QStringLiteral("batchFileGroup"));
        auto* row = new QHBoxLayout(group);
        row->setContentsMargins(4, 2, 4, 2);
        row->setSpacing(2);
        // QPushButton treats an & in its text as a shortcut mark, so a name such as R&D.xlsx needs
        // escaping to be shown in full.
        auto* add = new QPushButton(mnemonicSafe(s.allSheetsInFile(file.fileName, file.sheets.size())), group);
        add->setObjectName(QStringLiteral("allSheetsInFileButton"));
        add->setProperty("role", QStringLiteral("text"));
        add->setCursor(Qt::PointingHandCursor);
        auto* edit = smallIconButton(group, "editFileButton", "icon");
        edit->setIcon(pageIcon(PageIcon::Edit, c.primary));
        // Qt may read tooltip text as rich text, so the file name goes through a helper instead of
        // being set as it is.
        edit->setToolTip(plainToolTip(s.openEditor() + QStringLiteral(" (") + file.fileName + QStringLiteral(")")));
        row->addWidget(add);
        row->addWidget(edit);
        m_buttons->addWidget(group);
        m_fileButtons.append(add);
        m_fileEditors.append(edit);
        // Only the path is captured. It identifies the file, and the handlers use it to fetch the
        // current model when clicked.
        const QString path = file.filePath;
        connect(add, &QPushButton::clicked, this, [notifier, scope, path] {
            // If the file has left the workspace since the buttons were built, nothing is added.
            if (const std::optional<ParsedFileModel> current = workspaceFile(*scope, path))
                notifier->selectAllSheetsFromFile(*current);
        });
        QWidget* context = this;
        // Unlike adding, editing still works for a file that has left the workspace, because the
        // editor can be opened from the path. A file that is still there opens at its first sheet,
        // index 0.
        connect(edit, &QToolButton::clicked, this, [context, scope, path] {
            if (const std::optional<ParsedFileModel> current = workspaceFile(*scope, path))
                ExcelEditorDialog::show(context, *scope, *current, 0);
            else
                ExcelEditorDialog::showFromFilePath(context, *scope, path);
        });
    }
}

} // namespace vorda
