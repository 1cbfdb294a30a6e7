/*
 * Shows a parsed spreadsheet in a frameless modal editor and turns user actions into calls on a
 * shared notifier. The notifier owns the state: cell edits, row, column and sheet commands go to
 * it, and its stateChanged signal brings them back through _refresh, which redraws the widgets.
 * Column widths, the cell being edited and the closing flag live only in the dialog. The widgets
 * must be built before colours, texts and state are applied. Saving runs as a coroutine that may
 * outlast the dialog, and closing with unsaved edits asks first.
 */
#include "features/excel_editor/presentation/excel_editor_dialog.h"

#include <algorithm>
#include <cmath>
#include <coroutine>

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>


#include "core/localization/language_notifier.h"
#include "core/providers/provider_scope.h"
#include "core/services/excel_service.h"
#include "core/services/formula_evaluator_service.h"
#include "core/utils/vorda_error.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/mnemonic_text.h"
#include "core/widgets/notice.h"
#include "core/widgets/page_icons.h"
#include "core/widgets/page_style.h"
#include "core/widgets/spinner_widget.h"
#include "features/excel_editor/presentation/excel_editor_grid.h"
#include "features/excel_editor/providers/excel_editor_provider.h"

namespace vorda {

namespace {

// Widths in pixels. The width prompt repeats the limits in its placeholder, and 140 appears again
// in the width menu and the presets, so these have to change together.
constexpr double kDefaultWidth = 140;
constexpr double kMinWidth = 60;
constexpr double kMaxWidth = 1000;

// Both width setters pass through here: 20 becomes 60 and 5000 becomes 1000. NaN would come out
// unchanged because its comparisons are false, which is why the width prompt tests for finite
// numbers first.
double clampWidth(double width)
{
    return std::clamp(width, kMinWidth, kMaxWidth);
}

// Looks at the name alone, ignoring case, so "Data.CSV" counts. The answer picks the badge and
// decides whether sheets can be added, renamed or deleted.
bool isCsvName(const QString& fileName)
{
    return fileName.toLower().endsWith(QStringLiteral(".csv"));
}

// A small icon drawn from a glyph, for the few shapes the icon set lacks.
QIcon glyphIcon(const QString& glyph, const QColor& color, bool italic = false)
{
    // Drawn larger than the 22-pixel icon size of the toggle button, so the icon is scaled down
    // rather than up.
    QPixmap pixmap(QSize(40, 40));
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setPixelSize(24);
    font.setBold(true);
    font.setItalic(italic);
    p.setFont(font);
    p.setPen(color);
    p.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
    return QIcon(pixmap);
}

QIcon calculatorIcon(const QColor& color)
{
    QPixmap pixmap(QSize(40, 40));
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2.5));
    p.drawRoundedRect(QRectF(9, 5, 22, 30), 3, 3);
    p.drawRect(QRectF(13, 9, 14, 6));
    p.setBrush(color);
    // Nine dots for the keys: x runs 14.5, 20, 25.5 and y runs 20, 25, 30, which keeps them below
    // the display rectangle and inside the body outline.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            p.drawEllipse(QPointF(14.5 + c * 5.5, 20 + r * 5), 1.3, 1.3);
    return QIcon(pixmap);
}

QPushButton* promptButton(const QString& text, const QString& role, QWidget* parent)
{
    auto* button = new QPushButton(mnemonicSafe(text), parent);
    button->setProperty("role", role);
    // Enter in a prompt never confirms it.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

// A modal prompt with one text field; confirming hands over the text untrimmed.
QDialog* openTextPrompt(QWidget* parent, const QString& objectName, const QString& title, const QString& label,
                        const QString& hint, const QString& initial, const QString& confirmText,
                        std::function<void(QString)> onConfirm)
{
    auto* prompt = new QDialog(parent);
    prompt->setObjectName(objectName);
    // The dialog deletes itself once closed, so the returned pointer is good only while the prompt
    // is open.
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->setWindowTitle(title);
    prompt->setStyleSheet(commonPageStyleSheet(pageColors()));
    auto* layout = new QVBoxLayout(prompt);
    layout->setContentsMargins(22, 20, 22, 18);
    layout->setSpacing(10);
    auto* titleLabel = new QLabel(title, prompt);
    titleLabel->setObjectName(QStringLiteral("promptTitle"));
    titleLabel->setProperty("role", QStringLiteral("sectionTitle"));
    layout->addWidget(titleLabel);
    auto* fieldLabel = new QLabel(label, prompt);
    fieldLabel->setProperty("role", QStringLiteral("muted"));
    layout->addWidget(fieldLabel);
    auto* field = new QLineEdit(initial, prompt);
    field->setObjectName(QStringLiteral("promptField"));
    field->setPlaceholderText(hint);
    field->setMinimumWidth(320);
    layout->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = promptButton(QStringLiteral("Batal"), QStringLiteral("text"), prompt);
    cancel->setObjectName(QStringLiteral("promptCancel"));
    auto* confirm = promptButton(confirmText, QStringLiteral("primary"), prompt);
    confirm->setObjectName(QStringLiteral("promptConfirm"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, prompt, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, prompt, [prompt, field, onConfirm = std::move(onConfirm)] {
        // The text is read while the prompt is still open. Closing only schedules the deletion, so
        // the captured callback still exists when it runs after accept().
        const QString text = field->text();
        prompt->accept();
        onConfirm(text);
    });
    // open() returns at once instead of waiting for an answer, so the result can only arrive
    // through onConfirm. Cancel and Escape end the prompt without calling it.
    prompt->open();
    field->setFocus();
    return prompt;
}

} // namespace

// ---- opening ----

ExcelEditorDialog::ExcelEditorDialog(QWidget* parent, ProviderScope& scope, ParsedFileModel file, int sheetIndex)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_scope(scope)
    , m_file(std::move(file))
    , m_sheetIndex(sheetIndex)
    , _providerKey(m_file, sheetIndex)
{
    setObjectName(QStringLiteral("excelEditorDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setWindowTitle(m_file.fileName);
    // The key is built from m_file, because the file parameter has already been moved from. The
    // pointer has to be set before the first call of state(), which dereferences it.
    m_notifier = &excelEditorProviderFamily(m_scope, _providerKey.first, _providerKey.second);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("editorHeaderBar"));
    _buildHeaderBar(header);
    root->addWidget(header);

    m_banner = new QFrame(this);
    m_banner->setObjectName(QStringLiteral("statusBanner"));
    auto* bannerLayout = new QHBoxLayout(m_banner);
    bannerLayout->setContentsMargins(18, 8, 18, 8);
    m_bannerIcon = new QLabel(m_banner);
    m_bannerText = new QLabel(m_banner);
    m_bannerText->setObjectName(QStringLiteral("statusBannerText"));
    // Status messages can carry file names or error text, so characters such as < are shown
    // literally and not read as markup.
    m_bannerText->setTextFormat(Qt::PlainText);
    m_bannerText->setWordWrap(true);
    bannerLayout->addWidget(m_bannerIcon);
    bannerLayout->addWidget(m_bannerText, 1);
    root->addWidget(m_banner);

    auto* formulaBar = new QWidget(this);
    formulaBar->setObjectName(QStringLiteral("formulaBar"));
    _buildFormulaBar(formulaBar);
    root->addWidget(formulaBar);
    auto* divider1 = new QFrame(this);
    divider1->setObjectName(QStringLiteral("editorDivider"));
    divider1->setFixedHeight(1);
    root->addWidget(divider1);

    // This call creates m_gridStack, so it has to come before the stack is added to the layout.
    _buildGridArea();
    root->addWidget(m_gridStack, 1);

    auto* divider2 = new QFrame(this);
    divider2->setObjectName(QStringLiteral("editorDivider"));
    divider2->setFixedHeight(1);
    root->addWidget(divider2);

    auto* sheetsBar = new QWidget(this);
    sheetsBar->setObjectName(QStringLiteral("sheetsBar"));
    sheetsBar->setFixedHeight(48);
    auto* sheetsLayout = new QHBoxLayout(sheetsBar);
    sheetsLayout->setContentsMargins(12, 6, 12, 6);
    m_tabsScroll = new QScrollArea(sheetsBar);
    m_tabsScroll->setFrameShape(QFrame::NoFrame);
    // The tab host fills the visible width, which lets the trailing stretch push the tabs to the
    // left. Once the tabs need more room, the host grows past it and the horizontal scroll bar
    // appears.
    m_tabsScroll->setWidgetResizable(true);
    m_tabsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_tabsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_tabsHost = new QWidget(m_tabsScroll);
    m_tabsHost->setObjectName(QStringLiteral("sheetTabs"));
    m_tabsLayout = new QHBoxLayout(m_tabsHost);
    m_tabsLayout->setContentsMargins(0, 0, 0, 0);
    m_tabsLayout->setSpacing(4);
    m_tabsScroll->setWidget(m_tabsHost);
    sheetsLayout->addWidget(m_tabsScroll, 1);
    m_chip = new QLabel(sheetsBar);
    m_chip->setObjectName(QStringLiteral("sheetFiguresChip"));
    m_chip->setProperty("role", QStringLiteral("badge"));
    sheetsLayout->addWidget(m_chip);
    root->addWidget(sheetsBar);

    // The one path from state to widgets: a button handler that changes the data does not update
    // the view itself but relies on this signal.
    connect(m_notifier, &NotifierBase::stateChanged, this, [this] { _refresh(); });
    // Both calls are needed: _refreshTexts sets the fixed labels, while the save button and the
    // toggle tooltip depend on language and state together and are set in _refresh.
    connect(&languageProvider(m_scope), &NotifierBase::stateChanged, this, [this] {
        _refreshTexts();
        _refresh();
    });
    onThemeChanged(this, [this] {
        _applyColors();
        // _refreshSheetsBar returns early when names and active tab are unchanged. Forgetting the
        // shown names makes it rebuild the tabs, whose icons were drawn in the old colours.
        m_shownTabs.clear();
        _refresh();
        m_view->viewport()->update();
    });
    // These calls reach into the header, the grid, the corner label and the empty page, so they
    // stay at the end of the constructor.
    _applyColors();
    _refreshTexts();
    _refresh();
    _fitToWindow();
}

const ExcelEditorState& ExcelEditorDialog::state() const
{
    return m_notifier->state();
}

void ExcelEditorDialog::_fitToWindow()
{
    // 20 pixels from every edge of the window it covers.
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    if (window) {
        // The geometry is in screen coordinates, as a top-level dialog needs. A 1280 x 800 window
        // at (100, 50) gives a 1240 x 760 editor at (120, 70).
        const QRect area = window->geometry();
        setGeometry(area.adjusted(20, 20, -20, -20));
    } else {
        // Without a parent there is no window to cover, so a fixed starting size is used.
        resize(1100, 720);
    }
}

// A frameless window has square corners, so the mask cuts them to a radius of 16. A mask keeps its
// shape when the window grows, so it has to be rebuilt at every new size or the added area would
// be cut off.
void ExcelEditorDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 16, 16);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

namespace {

// Resumes once the object is destroyed. The editor deletes itself on close,
// and it also goes down with the window it sits in, which never emits
// finished: a wait for finished alone would then never end. QCoro's own
// signal wait on destroyed does not end when the window goes.
struct Destroyed {
    QObject* object;
    // The wait always suspends, since the object is still alive when the wait begins.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        // The application is the context object, so the connection does not hang on a widget that
        // may be going down too. The signal comes from the QObject destructor, when the dialog's
        // own members are already gone, and the direct connection resumes the waiting code right
        // there.
        QObject::connect(object, &QObject::destroyed, QCoreApplication::instance(), [waiting] { waiting.resume(); },
                         Qt::DirectConnection);
    }
    void await_resume() const noexcept {}
};

} // namespace

// The task ends when the dialog is destroyed, not merely hidden. The file is taken by value so
// that the coroutine owns it, but the scope is a reference kept by the dialog and has to outlive
// it.
QCoro::Task<void> ExcelEditorDialog::show(QWidget* context, ProviderScope& scope, ParsedFileModel file, int sheetIndex)
{
    auto* dialog = new ExcelEditorDialog(context, scope, std::move(file), sheetIndex);
    dialog->open();
    // Nothing may follow the wait: it can resume inside the dialog's destructor.
    co_await Destroyed{dialog};
}

QCoro::Task<void> ExcelEditorDialog::showFromFilePath(QWidget* context, ProviderScope& scope, QString path)
{
    // Reading the file suspends this coroutine, and the calling widget may be destroyed meanwhile.
    // The pointer then turns null, and both the editor and the error notice are skipped.
    QPointer<QWidget> caller(context);
    try {
        const ExcelService service;
        ParsedFileModel file = co_await service.readFile(path);
        if (!caller)
            co_return;
        // Opens on the first sheet. The wait lasts as long as the editor exists, so this task also
        // ends only after the editor is gone.
        co_await show(caller, scope, std::move(file), 0);
    } catch (const std::exception& error) {
        if (caller)
            showNotice(caller, QStringLiteral("Gagal membuka file di editor: ") + errorText(error));
    }
}

// ---- building ----

void ExcelEditorDialog::_buildHeaderBar(QWidget* bar)
{
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(18, 12, 12, 12);
    layout->setSpacing(8);
    m_fileBadge = new QLabel(bar);
    m_fileBadge->setObjectName(QStringLiteral("fileBadge"));
    m_fileBadge->setFixedSize(40, 40);
    m_fileBadge->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_fileBadge);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    m_title = new ElidedLabel(bar);
    m_title->setObjectName(QStringLiteral("editorTitle"));
    m_editedBadge = new QLabel(bar);
    m_editedBadge->setObjectName(QStringLiteral("editedBadge"));
    // The title takes the free width up to the maximum set in _refresh. The stretch after the
    // badge absorbs the rest, so a short name keeps the badge beside it.
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(m_editedBadge);
    titleRow->addStretch(1);
    titles->addLayout(titleRow);
    m_pathLabel = new QLabel(bar);
    m_pathLabel->setObjectName(QStringLiteral("editorPath"));
    m_pathLabel->setProperty("role", QStringLiteral("muted"));
    m_pathLabel->setTextFormat(Qt::PlainText);
    titles->addWidget(m_pathLabel);
    layout->addLayout(titles, 1);

    m_formulaToggle = new QToolButton(bar);
    m_formulaToggle->setObjectName(QStringLiteral("formulaToggle"));
    m_formulaToggle->setProperty("role", QStringLiteral("icon"));
    m_formulaToggle->setIconSize(QSize(22, 22));
    // Only asks for the change; the new icon and tooltip follow from the state in _refresh.
    connect(m_formulaToggle, &QToolButton::clicked, this, [this] { m_notifier->toggleFormulaEvaluation(); });
    layout->addWidget(m_formulaToggle);

    m_addRowButton = new QPushButton(bar);
    m_addRowButton->setObjectName(QStringLiteral("addRowButton"));
    m_addRowButton->setProperty("role", QStringLiteral("outline"));
    // Push buttons in a dialog are auto-default unless told otherwise, so Enter in the formula
    // field could press this one and add a row. The other push buttons of the editor turn it off
    // for the same reason.
    m_addRowButton->setAutoDefault(false);
    connect(m_addRowButton, &QPushButton::clicked, this, [this] { m_notifier->addRow(); });
    layout->addWidget(m_addRowButton);

    m_addColumnButton = new QPushButton(bar);
    m_addColumnButton->setObjectName(QStringLiteral("addColumnButton"));
    m_addColumnButton->setProperty("role", QStringLiteral("outline"));
    m_addColumnButton->setAutoDefault(false);
    connect(m_addColumnButton, &QPushButton::clicked, this, [this] { _promptAddColumn(); });
    layout->addWidget(m_addColumnButton);

    m_widthMenuButton = new QToolButton(bar);
    m_widthMenuButton->setObjectName(QStringLiteral("columnWidthMenuButton"));
    m_widthMenuButton->setProperty("role", QStringLiteral("icon"));
    m_widthMenuButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(m_widthMenuButton, &QToolButton::clicked, this, [this] { _showWidthMenu(); });
    layout->addWidget(m_widthMenuButton);

    m_exportButton = new QPushButton(bar);
    m_exportButton->setObjectName(QStringLiteral("exportButton"));
    m_exportButton->setProperty("role", QStringLiteral("outline"));
    m_exportButton->setAutoDefault(false);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
    // being awaited. Saving below works the same way.
    connect(m_exportButton, &QPushButton::clicked, this, [this] { _export(); });
    layout->addWidget(m_exportButton);

    m_saveButton = new QPushButton(bar);
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setProperty("role", QStringLiteral("primary"));
    m_saveButton->setAutoDefault(false);
    // The spinner sits in a layout inside the button, over the area where the text is drawn.
    // _refresh puts spaces before the text during a save to make room for it.
    auto* saveLayout = new QHBoxLayout(m_saveButton);
    saveLayout->setContentsMargins(10, 0, 0, 0);
    m_saveSpinner = new SpinnerWidget(m_saveButton, 16);
    m_saveSpinner->setObjectName(QStringLiteral("saveSpinner"));
    m_saveSpinner->setColor(Qt::white);
    m_saveSpinner->hide();
    saveLayout->addWidget(m_saveSpinner);
    saveLayout->addStretch(1);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { _save(); });
    layout->addWidget(m_saveButton);

    m_closeButton = new QToolButton(bar);
    m_closeButton->setObjectName(QStringLiteral("editorCloseButton"));
    m_closeButton->setProperty("role", QStringLiteral("icon"));
    m_closeButton->setIconSize(QSize(20, 20));
    // Goes through the overridden reject(), so closing with unsaved edits asks first.
    connect(m_closeButton, &QToolButton::clicked, this, [this] { reject(); });
    layout->addWidget(m_closeButton);
}

// Builds the line with the cell name and the raw content of the selected cell. Typing writes to
// the selected cell at each keystroke, with no separate confirmation.
void ExcelEditorDialog::_buildFormulaBar(QWidget* bar)
{
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(14, 8, 14, 8);
    layout->setSpacing(10);
    m_cellName = new QLabel(bar);
    m_cellName->setObjectName(QStringLiteral("cellNameBox"));
    m_cellName->setFixedSize(70, 36);
    m_cellName->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_cellName);
    m_fxLabel = new QLabel(QStringLiteral("fx"), bar);
    m_fxLabel->setObjectName(QStringLiteral("fxLabel"));
    layout->addWidget(m_fxLabel);
    m_formulaField = new QLineEdit(bar);
    m_formulaField->setObjectName(QStringLiteral("formulaField"));
    m_formulaField->setFixedHeight(36);
    QFont mono;
    mono.setFamilies({QStringLiteral("Consolas"), QStringLiteral("monospace")});
    mono.setStyleHint(QFont::Monospace);
    mono.setPointSize(13);
    m_formulaField->setFont(mono);
    // Only what the user types is an edit; following the selection is not.
    connect(m_formulaField, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The selection is read when the user types, not when the field is connected, so the text
        // goes to the cell selected at that moment.
        m_notifier->updateCell(state().selectedRow, state().selectedCol, text);
    });
    layout->addWidget(m_formulaField, 1);
}

// Builds the two pages of the grid area, the empty-sheet message and the table, and wires the
// table's signals. The table has no data of its own to keep: _refresh feeds the model, and edits
// leave it through the notifier.
void ExcelEditorDialog::_buildGridArea()
{
    m_gridStack = new QStackedWidget(this);
    m_gridStack->setObjectName(QStringLiteral("gridArea"));

    m_emptyState = new QWidget(m_gridStack);
    m_emptyState->setObjectName(QStringLiteral("emptySheetState"));
    auto* emptyLayout = new QVBoxLayout(m_emptyState);
    emptyLayout->addStretch(1);
    auto* icon = new QLabel(m_emptyState);
    icon->setObjectName(QStringLiteral("emptySheetIcon"));
    icon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(icon);
    auto* text = new QLabel(QStringLiteral("Sheet ini masih kosong."), m_emptyState);
    text->setAlignment(Qt::AlignCenter);
    text->setProperty("role", QStringLiteral("muted"));
    emptyLayout->addWidget(text);
    auto* create = new QPushButton(QStringLiteral("+  Buat Data Pertama"), m_emptyState);
    create->setObjectName(QStringLiteral("createFirstDataButton"));
    create->setProperty("role", QStringLiteral("primary"));
    create->setAutoDefault(false);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(create);
    buttonRow->addStretch(1);
    emptyLayout->addLayout(buttonRow);
    emptyLayout->addStretch(1);
    // The message gives way to the grid once the sheet has at least one header or row, as tested
    // in _refresh.
    connect(create, &QPushButton::clicked, this, [this] {
        m_notifier->addRow();
        m_notifier->addColumn();
    });
    m_gridStack->addWidget(m_emptyState);

    m_view = new QTableView(m_gridStack);
    m_view->setObjectName(QStringLiteral("editorGrid"));
    m_model = new ExcelEditorGridModel(m_view);
    // Text committed in a cell goes to the notifier, just like text typed in the formula bar, so
    // both ways of editing share one state.
    m_model->onEdit = [this](int row, int col, QString text) { m_notifier->updateCell(row, col, text); };
    m_columnHeader = new ExcelEditorHeaderView(Qt::Horizontal, m_view);
    m_columnHeader->setObjectName(QStringLiteral("columnHeader"));
    m_rowHeader = new ExcelEditorHeaderView(Qt::Vertical, m_view);
    m_rowHeader->setObjectName(QStringLiteral("rowHeader"));
    m_view->setHorizontalHeader(m_columnHeader);
    m_view->setVerticalHeader(m_rowHeader);
    m_view->setModel(m_model);
    m_delegate = new ExcelEditorCellDelegate(m_view);
    m_view->setItemDelegate(m_delegate);
    // No key or click starts editing by itself. The only way in is the explicit edit() call in
    // _onCellDoubleClicked, which also records the cell.
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view keeps no selection; the selected cell comes from the state and is handed to the
    // model in setSheet.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setShowGrid(false);
    m_view->setWordWrap(false);
    m_view->setCornerButtonEnabled(false);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_gridStack->addWidget(m_view);
    // The corner between the two headers shows a small grid.
    auto* corner = new QLabel(m_view);
    corner->setObjectName(QStringLiteral("gridCorner"));
    corner->setAlignment(Qt::AlignCenter);
    // Placed by hand and not by a layout, so these numbers have to follow the width of the row
    // header and the height of the column header.
    corner->setGeometry(0, 0, 55, 46);
    corner->setAttribute(Qt::WA_TransparentForMouseEvents);

    connect(m_view, &QTableView::pressed, this, [this](const QModelIndex& index) {
        // A tap ends in-place editing; the view drops the typed text.
        _editingRow.reset();
        _editingCol.reset();
        m_notifier->selectCell(index.row(), index.column());
    });
    // Catches moves of the current cell that no press reports, such as arrow keys. The selection
    // model exists only after setModel, and another setModel would replace it and lose this
    // connection. With (2, 1) selected, a move to (3, 1) is passed on, while a change to (2, 1)
    // itself is ignored.
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()
                    && (current.row() != state().selectedRow || current.column() != state().selectedCol))
                    m_notifier->selectCell(current.row(), current.column());
            });
    connect(m_view, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { _onCellDoubleClicked(index.row(), index.column()); });
    // Comes for committed and cancelled edits alike, so editingCell() is empty once the editor has
    // closed.
    connect(m_delegate, &QAbstractItemDelegate::closeEditor, this, [this] {
        _editingRow.reset();
        _editingCol.reset();
    });

    // Qt sizes a column to its contents on a double click of the handle; here it goes back to 140.
    disconnect(m_columnHeader, &QHeaderView::sectionHandleDoubleClicked, m_view, nullptr);
    // The disconnect has to follow setHorizontalHeader, where the view makes that connection.
    // Resetting through _setColumnWidth also stores the 140, so the next refresh keeps it.
    connect(m_columnHeader, &QHeaderView::sectionHandleDoubleClicked, this,
            [this](int column) { _setColumnWidth(column, kDefaultWidth); });
    // This signal comes for drags by the user and for resizes made by _applyColumnWidths; the flag
    // tells them apart. A drag to 30 is stored as 60, and the column then springs back to 60.
    connect(m_columnHeader, &QHeaderView::sectionResized, this, [this](int column, int, int newSize) {
        if (!m_applyingWidths)
            _setColumnWidth(column, newSize);
    });
    // The name is looked up at the moment of the click. A column without a header, or no active
    // sheet, opens no prompt.
    connect(m_columnHeader, &QHeaderView::sectionDoubleClicked, this, [this](int column) {
        const TableData* sheet = state().activeSheet();
        if (sheet && column >= 0 && column < sheet->headers.size())
            _promptEditHeader(column, sheet->headers.at(column));
    });
    connect(m_columnHeader, &ExcelEditorHeaderView::moreRequested, this,
            [this](int column, QPoint pos) { _showColumnMenu(column, pos); });
    connect(m_rowHeader, &ExcelEditorHeaderView::moreRequested, this,
            [this](int row, QPoint pos) { _showRowMenu(row, pos); });
    // A click on a row number selects the first cell of that row, as the state holds one selected
    // cell and not a whole row.
    connect(m_rowHeader, &ExcelEditorHeaderView::rowClicked, this, [this](int row) { m_notifier->selectCell(row, 0); });
}

// ---- refreshing from the state ----

void ExcelEditorDialog::_refreshTexts()
{
    // Sets the texts that depend on the language alone, so it runs at opening and after a language
    // change, not at every state change.
    const AppStrings& s = stringsProvider(m_scope);
    m_addRowButton->setText(mnemonicSafe(QStringLiteral("+ ") + s.addRowButton()));
    m_addColumnButton->setText(mnemonicSafe(QStringLiteral("+ ") + s.addColumnButton()));
    m_widthMenuButton->setText(mnemonicSafe(QStringLiteral("\u2194 ") + s.columnWidthMenu() + QStringLiteral(" \u25BE")));
    m_widthMenuButton->setToolTip(s.columnWidthMenu());
    m_exportButton->setText(mnemonicSafe(s.exportAsButton()));
    m_closeButton->setToolTip(s.closeEditorTooltip());
    m_editedBadge->setText(s.editorEditedBadge());
    m_formulaField->setPlaceholderText(s.formulaBarHint());
}

// Rebuilds the whole style sheet from the current palette and redraws the icons that have colours
// baked in. The rules find their widgets by object name, so a name changed in the builders also
// has to change here or the widget loses its style without any error.
void ExcelEditorDialog::_applyColors()
{
    const PageColors c = pageColors();
    QString sheet = commonPageStyleSheet(c);
    sheet += QStringLiteral("QDialog#excelEditorDialog{background:%1;}").arg(css(c.card));
    sheet += QStringLiteral("QWidget#editorHeaderBar,QWidget#formulaBar,QWidget#sheetsBar,QWidget#sheetTabs,"
                            "QWidget#emptySheetState{background:%1;}")
                 .arg(css(c.card));
    sheet += QStringLiteral("QFrame#editorDivider{background:%1;border:none;}").arg(css(c.cardBorder));
    sheet += QStringLiteral("QLabel#editorTitle{font-size:16px;font-weight:700;color:%1;}").arg(css(c.text));
    sheet += QStringLiteral("QLabel#editorPath{font-size:11px;}");
    sheet += QStringLiteral("QLabel#editedBadge{background:rgba(245,158,11,0.18);color:%1;border-radius:8px;"
                            "padding:2px 8px;font-size:11px;font-weight:700;}")
                 .arg(c.dark ? QStringLiteral("#FBBF24") : QStringLiteral("#B45309"));
    sheet += QStringLiteral("QLabel#cellNameBox{border:1px solid %1;border-radius:8px;color:%2;font-weight:700;"
                            "background:%3;}")
                 .arg(css(c.inputBorder), css(c.primary), css(c.inputFill));
    sheet += QStringLiteral("QLabel#fxLabel{font-style:italic;font-weight:900;font-size:16px;color:%1;}")
                 .arg(css(c.mutedText));
    sheet += QStringLiteral("QLineEdit#formulaField{border:1px solid %1;border-radius:8px;padding:0 10px;"
                            "background:%2;color:%3;}")
                 .arg(css(c.inputBorder), css(c.inputFill), css(c.text));
    sheet += QStringLiteral("QTableView#editorGrid{background:%1;border:none;}").arg(css(c.card));
    sheet += QStringLiteral("QTableView#editorGrid QHeaderView{background:%1;border:none;}"
                            "QTableView#editorGrid QTableCornerButton::section{background:%1;border:none;}")
                 .arg(css(c.subtleFill));
    // Tabs are matched by their role property. They are created anew when the active tab changes,
    // so each gets its role before it is first styled.
    sheet += QStringLiteral("QPushButton[role=\"sheetTab\"]{background:%1;color:%2;border:none;border-radius:6px;"
                            "padding:6px 12px;}")
                 .arg(css(c.subtleFill), css(c.mutedText));
    sheet += QStringLiteral("QPushButton[role=\"sheetTabActive\"]{background:%1;color:%2;border:none;"
                            "border-bottom:3px solid %3;border-radius:6px;padding:6px 12px;font-weight:700;}")
                 .arg(css(c.primaryTint), css(c.text), css(c.primary));
    setStyleSheet(sheet);

    // A CSV file gets a blue document badge, other files a green table. The background is the same
    // colour at 14 percent opacity.
    const bool csv = isCsvName(m_file.fileName);
    const QColor badgeColor = csv ? QColor(0x1E, 0x6F, 0xD9) : QColor(0x10, 0x7C, 0x41);
    QColor pale = badgeColor;
    pale.setAlphaF(0.14f);
    m_fileBadge->setPixmap(
        pageIconPixmap(csv ? PageIcon::Document : PageIcon::Table, badgeColor, 22, devicePixelRatioF()));
    m_fileBadge->setStyleSheet(QStringLiteral("QLabel{background:%1;border-radius:10px;}").arg(css(pale)));
    m_fileBadge->setProperty("kind", csv ? QStringLiteral("csv") : QStringLiteral("workbook"));
    m_closeButton->setIcon(pageIcon(PageIcon::Close, c.mutedText));
    // The corner label has no member of its own and is found by name. Raising it keeps it above
    // the two headers, which are children of the same view.
    if (auto* corner = m_view->findChild<QLabel*>(QStringLiteral("gridCorner"))) {
        corner->setPixmap(pageIconPixmap(PageIcon::Table, c.mutedText, 16, devicePixelRatioF()));
        corner->setStyleSheet(QStringLiteral("QLabel{background:%1;border-right:1px solid %2;border-bottom:1px solid %2;}")
                                  .arg(css(c.subtleFill), css(c.cardBorder)));
        corner->raise();
    }
    if (auto* icon = m_emptyState->findChild<QLabel*>(QStringLiteral("emptySheetIcon")))
        icon->setPixmap(pageIconPixmap(PageIcon::Table, c.mutedText, 64, devicePixelRatioF()));
}

// Shows the raw content of the selected cell, so a formula stays a formula here even while the
// grid shows computed values.
void ExcelEditorDialog::_syncFormulaBar()
{
    const QString raw = state().selectedCellValue().toText();
    // setText moves the cursor to the end. Since each keystroke leads to a refresh, setting equal
    // text again would throw the cursor out of the middle of a word. The call raises no textEdited
    // signal, so it does not write back to the cell.
    if (m_formulaField->text() != raw)
        m_formulaField->setText(raw);
}

// Brings the widgets in line with the state. It runs at every state change, including each
// keystroke, so the costly parts, the tabs and the column sizes, first check whether anything
// changed.
void ExcelEditorDialog::_refresh()
{
    const ExcelEditorState& s = state();
    const AppStrings& strings = stringsProvider(m_scope);
    const PageColors c = pageColors();
    _syncFormulaBar();

    m_title->setFullText(s.file.fileName);
    // As wide as the name and no wider, so the badge follows it.
    m_title->setMaximumWidth(m_title->fontMetrics().horizontalAdvance(s.file.fileName) + 8);
    m_editedBadge->setVisible(s.isModified);
    m_pathLabel->setText(s.file.filePath);
    // The button shows what a click would do: "fx" while computed values are visible, a calculator
    // while raw formulas are.
    if (s.showEvaluatedFormulas) {
        m_formulaToggle->setIcon(glyphIcon(QStringLiteral("fx"), c.primary, true));
        m_formulaToggle->setToolTip(strings.showRawFormulaTooltip());
    } else {
        m_formulaToggle->setIcon(calculatorIcon(c.mutedText));
        m_formulaToggle->setToolTip(strings.showCalculatedValueTooltip());
    }
    m_formulaToggle->setProperty("showsComputed", s.showEvaluatedFormulas);
    // Both writing buttons stay disabled during a save, so a second one cannot be started from
    // them.
    m_exportButton->setEnabled(!s.isSaving);
    m_saveButton->setEnabled(!s.isSaving);
    m_saveSpinner->setVisible(s.isSaving);
    // The leading spaces shift the text to the right of the spinner.
    m_saveButton->setText(mnemonicSafe(s.isSaving ? QStringLiteral("      ") + strings.saveFileButton() : strings.saveFileButton()));

    if (s.statusMessage) {
        // The state carries only a text, so success and failure are told apart by this word, with
        // its capital letter. "Gagal menyimpan" gets the error colours; a message without the word
        // gets green and a check mark.
        const bool failure = s.statusMessage->contains(QStringLiteral("Gagal"));
        const QColor tone = failure ? c.error : (c.dark ? QColor(0x4A, 0xDE, 0x80) : QColor(0x16, 0x65, 0x34));
        QColor fill = failure ? c.error : QColor(0x16, 0xA3, 0x4A);
        fill.setAlphaF(0.15f);
        m_banner->setStyleSheet(QStringLiteral("QFrame#statusBanner{background:%1;}").arg(css(fill)));
        m_bannerText->setStyleSheet(
            QStringLiteral("QLabel{color:%1;font-size:12px;font-weight:600;background:transparent;}").arg(css(tone)));
        m_bannerIcon->setPixmap(
            pageIconPixmap(failure ? PageIcon::Error : PageIcon::Check, tone, 18, devicePixelRatioF()));
        m_bannerText->setText(*s.statusMessage);
        m_banner->setProperty("failure", failure);
        m_banner->show();
    } else {
        m_banner->hide();
    }

    const QString coordinate = s.selectedCellCoordinate();
    // With no coordinate from the state, the name box shows A1 instead of staying blank.
    m_cellName->setText(coordinate.isEmpty() ? QStringLiteral("A1") : coordinate);

    const TableData* sheet = s.activeSheet();
    // A sheet with headers but no rows still counts as filled and shows the grid; both lists have
    // to be empty for the message.
    const bool empty = !sheet || (sheet->headers.isEmpty() && sheet->rows.isEmpty());
    if (empty) {
        m_gridStack->setCurrentWidget(m_emptyState);
        // Clears the model as well, so that no cells of the previous sheet remain behind the
        // message. The two -1 values mean that no cell is selected.
        m_model->setSheet(TableData(), s.showEvaluatedFormulas, -1, -1);
    } else {
        m_gridStack->setCurrentWidget(m_view);
        m_model->setSheet(*sheet, s.showEvaluatedFormulas, s.selectedRow, s.selectedCol);
        // Has to follow setSheet, because the number of columns to size comes from the model.
        _applyColumnWidths();
        const QModelIndex current = m_model->index(s.selectedRow, s.selectedCol);
        // A selected position outside the sheet gives an invalid index and leaves the view's
        // current cell alone.
        if (current.isValid() && m_view->currentIndex() != current) {
            // With these signals blocked, neither the handler from _buildGridArea nor the view
            // itself reacts to the move, so a refresh does not scroll the grid.
            const QSignalBlocker block(m_view->selectionModel());
            m_view->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        }
    }
    m_chip->setVisible(sheet != nullptr);
    if (sheet)
        m_chip->setText(chipText());
    _refreshSheetsBar();
}

QString ExcelEditorDialog::chipText() const
{
    const TableData* sheet = state().activeSheet();
    if (!sheet)
        return {};
    return QString::number(sheet->rows.size()) + QStringLiteral(" baris \u2022 ")
        + QString::number(sheet->headers.size()) + QStringLiteral(" kolom");
}

void ExcelEditorDialog::_refreshSheetsBar()
{
    const ExcelEditorState& s = state();
    QStringList names;
    for (const TableData& sheet : s.file.sheets)
        names << sheet.name;
    // activeSheet() points into the sheet list, so the distance from its start is the index: the
    // third sheet gives 2. Without an active sheet it is -1, which matches no tab.
    const int active = s.activeSheet() ? int(s.activeSheet() - s.file.sheets.constData()) : -1;
    // Most edits change neither names nor active tab, and rebuilding then would destroy a tab the
    // user is pressing. The count test lets the first call through, when nothing has been built
    // yet.
    if (names == m_shownTabs && active == m_shownActiveTab && m_tabsLayout->count() > 0)
        return;
    m_shownTabs = names;
    m_shownActiveTab = active;
    // takeAt hands over the layout item but not its widget, so both are removed separately. This
    // can run from a tab's own click, through selectSheet and the refresh, so the button is
    // deleted later and not under its running handler. Hiding it keeps old and new tabs from
    // showing together until then.
    while (QLayoutItem* item = m_tabsLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const bool csv = isCsvName(s.file.fileName);
    const PageColors c = pageColors();
    for (int i = 0; i < names.size(); ++i) {
        auto* tab = new QPushButton(mnemonicSafe(names.at(i)), m_tabsHost);
        tab->setObjectName(QStringLiteral("sheetTab"));
        tab->setProperty("sheetIndex", i);
        tab->setProperty("role", i == active ? QStringLiteral("sheetTabActive") : QStringLiteral("sheetTab"));
        tab->setIcon(pageIcon(PageIcon::Tab, i == active ? c.primary : c.mutedText));
        tab->setAutoDefault(false);
        // Releasing the button after a long press still counts as a click. The flag swallows that
        // one click, so opening the sheet menu does not also switch sheets.
        connect(tab, &QPushButton::clicked, this, [this, tab, i] {
            if (tab->property("longPressed").toBool()) {
                tab->setProperty("longPressed", false);
                return;
            }
            m_notifier->selectSheet(i);
        });
        if (!csv) {
            // Press and hold, or the context menu, opens the sheet menu.
            auto* hold = new QTimer(tab);
            // The timer is a child of the tab and goes away with it when the bar is rebuilt.
            hold->setObjectName(QStringLiteral("longPressTimer"));
            hold->setSingleShot(true);
            // Measured in milliseconds. A release before that stops the timer, and the press is an
            // ordinary click.
            hold->setInterval(600);
            connect(tab, &QPushButton::pressed, hold, qOverload<>(&QTimer::start));
            connect(tab, &QPushButton::released, hold, &QTimer::stop);
            connect(hold, &QTimer::timeout, this, [this, tab, i] {
                // The pointer may have slid off the tab while the timer ran; the button is then no
                // longer down and no menu opens.
                if (!tab->isDown())
                    return;
                tab->setProperty("longPressed", true);
                _showSheetMenu(i);
            });
            tab->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(tab, &QPushButton::customContextMenuRequested, this, [this, i] { _showSheetMenu(i); });
        }
        m_tabsLayout->addWidget(tab);
    }
    // A CSV file holds a single table, so there is neither a button for more sheets nor a sheet
    // menu.
    if (!csv) {
        auto* add = new QToolButton(m_tabsHost);
        add->setObjectName(QStringLiteral("addSheetButton"));
        add->setProperty("role", QStringLiteral("icon"));
        add->setToolTip(QStringLiteral("Tambah Sheet Baru"));
        add->setIcon(pageIcon(PageIcon::Add, c.primary));
        connect(add, &QToolButton::clicked, this, [this] { _promptAddSheet(); });
        m_tabsLayout->addWidget(add);
    }
    m_tabsLayout->addStretch(1);
}

// ---- column widths ----

double ExcelEditorDialog::_getColumnWidth(int column) const
{
    // Only widths that were set have an entry; other columns get 140. The key is the column's
    // position.
    return _columnWidths.value(column, kDefaultWidth);
}

// Stores the clamped width before applying it, because _applyColumnWidths reads the stored values.
// A request for 1200 is kept and shown as 1000.
void ExcelEditorDialog::_setColumnWidth(int column, double width)
{
    _columnWidths[column] = clampWidth(width);
    _applyColumnWidths();
}

// Gives each position below columnCount its own entry, which replaces earlier single widths. A
// count of 0 changes nothing.
void ExcelEditorDialog::_setAllColumnsWidth(int columnCount, double width)
{
    const double clamped = clampWidth(width);
    for (int i = 0; i < columnCount; ++i)
        _columnWidths[i] = clamped;
    _applyColumnWidths();
}

void ExcelEditorDialog::_applyColumnWidths()
{
    // Marks the resizes below as the program's own. Without the flag, each one would come back
    // through sectionResized into _setColumnWidth and from there into this method again.
    m_applyingWidths = true;
    for (int i = 0; i < m_model->columnCount(); ++i) {
        // The header takes whole pixels, so a stored 79.6 is shown as 80 while the stored value
        // keeps its fraction.
        const int width = int(std::lround(_getColumnWidth(i)));
        if (m_columnHeader->sectionSize(i) != width)
            m_columnHeader->resizeSection(i, width);
    }
    m_applyingWidths = false;
}

// ---- cells ----

void ExcelEditorDialog::_onCellDoubleClicked(int row, int col)
{
    // Selecting comes first because it can refresh the model, and the index for edit() has to be
    // taken from the model as it is afterwards. The press that began the double click cleared the
    // editing cell, so it is recorded again here.
    m_notifier->selectCell(row, col);
    _editingRow = row;
    _editingCol = col;
    m_view->edit(m_model->index(row, col));
}

std::optional<std::pair<int, int>> ExcelEditorDialog::editingCell() const
{
    // Row and column are set and cleared together; a pair is returned only when both are present.
    if (!_editingRow || !_editingCol)
        return std::nullopt;
    return std::make_pair(*_editingRow, *_editingCol);
}

// ---- menus ----

void ExcelEditorDialog::_showWidthMenu()
{
    const AppStrings& s = stringsProvider(m_scope);
    const TableData* sheet = state().activeSheet();
    // The count is taken when the menu opens and travels with each entry. With no active sheet it
    // is 0, and the presets then change nothing.
    const int columns = sheet ? int(sheet->headers.size()) : 0;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("columnWidthMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [&](const QString& text, const QString& value, double width) {
        QAction* action = menu->addAction(mnemonicSafe(text));
        action->setData(value);
        // popup() returns before the user chooses, so the values an entry needs are copied into
        // its handler and not referenced.
        connect(action, &QAction::triggered, this, [this, columns, width] { _setAllColumnsWidth(columns, width); });
    };
    add(s.columnWidthNarrow(), QStringLiteral("narrow"), 80);
    add(s.columnWidthDefault(), QStringLiteral("default"), 140);
    add(s.columnWidthWide(), QStringLiteral("wide"), 220);
    add(s.columnWidthExtraWide(), QStringLiteral("extra_wide"), 320);
    menu->addSeparator();
    QAction* custom = menu->addAction(mnemonicSafe(s.columnWidthCustomAll()));
    custom->setData(QStringLiteral("custom_all"));
    // Column 0 only supplies the width shown at first; with the last argument true, the box for
    // all columns starts ticked.
    connect(custom, &QAction::triggered, this,
            [this, columns] { _promptSetColumnWidth(0, QStringLiteral("Semua Kolom"), columns, true); });
    menu->popup(m_widthMenuButton->mapToGlobal(QPoint(0, m_widthMenuButton->height())));
}

void ExcelEditorDialog::_showColumnMenu(int column, QPoint globalPos)
{
    const TableData* sheet = state().activeSheet();
    // The position comes from the header view, and a column without a header gets no menu.
    if (!sheet || column < 0 || column >= sheet->headers.size())
        return;
    // Copied, since the menu stays open after this method returns and the state may change in the
    // meantime.
    const QString name = sheet->headers.at(column);
    const int columns = int(sheet->headers.size());
    const PageColors c = pageColors();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("columnMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* rename = menu->addAction(pageIcon(PageIcon::Edit, c.text), QStringLiteral("Ubah Nama Kolom"));
    rename->setData(QStringLiteral("rename"));
    connect(rename, &QAction::triggered, this, [this, column, name] { _promptEditHeader(column, name); });
    QAction* resize = menu->addAction(QStringLiteral("\u2194  Atur Lebar Kolom..."));
    resize->setData(QStringLiteral("resize"));
    connect(resize, &QAction::triggered, this,
            [this, column, name, columns] { _promptSetColumnWidth(column, name, columns, false); });
    menu->addSeparator();
    QAction* remove = menu->addAction(pageIcon(PageIcon::Delete, c.error), QStringLiteral("Hapus Kolom Ini"));
    remove->setData(QStringLiteral("delete"));
    connect(remove, &QAction::triggered, this, [this, column] { m_notifier->deleteColumn(column); });
    menu->popup(globalPos);
}

// The actions remember the row by position. For row 4, inserting above asks for a new row at 4 and
// inserting below at 5.
void ExcelEditorDialog::_showRowMenu(int row, QPoint globalPos)
{
    const PageColors c = pageColors();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("rowMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* above = menu->addAction(QStringLiteral("Sisipkan Baris di Atas"));
    above->setData(QStringLiteral("insert_above"));
    connect(above, &QAction::triggered, this, [this, row] { m_notifier->addRow(row); });
    QAction* below = menu->addAction(QStringLiteral("Sisipkan Baris di Bawah"));
    below->setData(QStringLiteral("insert_below"));
    connect(below, &QAction::triggered, this, [this, row] { m_notifier->addRow(row + 1); });
    QAction* remove = menu->addAction(pageIcon(PageIcon::Delete, c.error), QStringLiteral("Hapus Baris Ini"));
    remove->setData(QStringLiteral("delete"));
    connect(remove, &QAction::triggered, this, [this, row] { m_notifier->deleteRow(row); });
    menu->popup(globalPos);
}

void ExcelEditorDialog::_showSheetMenu(int index)
{
    const PageColors c = pageColors();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("sheetMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* rename = menu->addAction(pageIcon(PageIcon::Edit, c.text), QStringLiteral("Ubah Nama Sheet"));
    rename->setData(QStringLiteral("rename"));
    connect(rename, &QAction::triggered, this, [this, index] { _promptRenameSheet(index); });
    QAction* remove = menu->addAction(pageIcon(PageIcon::Delete, c.error), QStringLiteral("Hapus Sheet"));
    remove->setData(QStringLiteral("delete"));
    connect(remove, &QAction::triggered, this, [this, index] { m_notifier->deleteSheet(index); });
    // Rises from the bottom of the window, as a sheet of entries.
    const QPoint bottom = mapToGlobal(QPoint(width() / 2 - 110, height() - 48));
    // popup() expects the top left corner, so the menu's height is subtracted to make it end at
    // this point. The 48 is the height of the sheets bar: in a 1000 x 700 editor the point is
    // (390, 652), and a menu 90 high starts at 562.
    menu->popup(bottom - QPoint(0, menu->sizeHint().height()));
}

// ---- prompts ----

void ExcelEditorDialog::_promptAddColumn()
{
    // The field starts empty and the text is passed on as typed, so the notifier can also receive
    // an empty name or one with spaces around it.
    openTextPrompt(this, QStringLiteral("addColumnPrompt"), QStringLiteral("Tambah Kolom Baru"),
                   QStringLiteral("Nama Header Kolom"), QStringLiteral("Contoh: Nama Lengkap, Total, dsb."), QString(),
                   QStringLiteral("Tambah"), [this](QString text) { m_notifier->addColumn(text); });
}

void ExcelEditorDialog::_promptAddSheet()
{
    openTextPrompt(this, QStringLiteral("addSheetPrompt"), QStringLiteral("Tambah Sheet Baru"),
                   QStringLiteral("Nama Sheet"), QStringLiteral("Contoh: Laporan2026"), QString(),
                   QStringLiteral("Buat Sheet"), [this](QString text) { m_notifier->addSheet(text); });
}

void ExcelEditorDialog::_promptRenameSheet(int index)
{
    // The index was fixed when the menu was opened, so it is checked against the current list
    // before the name is read.
    if (index < 0 || index >= state().file.sheets.size())
        return;
    openTextPrompt(this, QStringLiteral("renameSheetPrompt"), QStringLiteral("Ubah Nama Sheet"),
                   QStringLiteral("Nama Baru"), QString(), state().file.sheets.at(index).name,
                   QStringLiteral("Simpan"), [this, index](QString text) { m_notifier->renameSheet(index, text); });
}

// The current name only fills the field; the column is remembered by position, and the new text
// goes to that position.
void ExcelEditorDialog::_promptEditHeader(int column, const QString& currentName)
{
    openTextPrompt(this, QStringLiteral("renameColumnPrompt"), QStringLiteral("Ubah Nama Kolom"),
                   QStringLiteral("Nama Header"), QString(), currentName, QStringLiteral("Simpan"),
                   [this, column](QString text) { m_notifier->updateHeader(column, text); });
}

// Asks for a width in pixels. The column supplies the starting value and is the target when the
// box is unticked; columnCount matters only when it is ticked. allColumns sets how the box starts,
// and the user can still change it.
void ExcelEditorDialog::_promptSetColumnWidth(int column, const QString& columnName, int columnCount, bool allColumns)
{
    const double widthAtOpening = _getColumnWidth(column);
    auto* prompt = new QDialog(this);
    prompt->setObjectName(QStringLiteral("columnWidthPrompt"));
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    prompt->setStyleSheet(commonPageStyleSheet(pageColors()));
    auto* layout = new QVBoxLayout(prompt);
    layout->setContentsMargins(22, 20, 22, 18);
    layout->setSpacing(10);
    // A column without a name is shown by its number counted from 1, so column 2 becomes "Kolom
    // 3".
    const QString shownName =
        columnName.isEmpty() ? QStringLiteral("Kolom ") + QString::number(column + 1) : columnName;
    auto* title = new QLabel(QStringLiteral("\u2194  Atur Lebar: ") + shownName, prompt);
    title->setObjectName(QStringLiteral("promptTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setStyleSheet(QStringLiteral("QLabel{font-size:15px;font-weight:700;}"));
    layout->addWidget(title);
    auto* body = new QWidget(prompt);
    body->setFixedWidth(360);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    auto* line = new QLabel(QStringLiteral("Pilih preset atau tentukan lebar kolom dalam pixel (px):"), body);
    line->setProperty("role", QStringLiteral("muted"));
    line->setWordWrap(true);
    bodyLayout->addWidget(line);
    auto* field = new QLineEdit(QString::number(std::lround(widthAtOpening)), body);
    field->setObjectName(QStringLiteral("promptField"));
    field->setPlaceholderText(QStringLiteral("60 - 1000"));
    auto* chips = new QHBoxLayout;
    const std::pair<const char*, int> presets[] = {
        {"80px (Sempit)", 80}, {"140px (Default)", 140}, {"220px (Lebar)", 220}, {"320px (Ekstra)", 320}};
    // A preset only fills the field. Nothing changes in the grid until the prompt is confirmed, so
    // cancelling leaves the widths as they were.
    for (const auto& [label, value] : presets) {
        auto* chip = promptButton(QString::fromUtf8(label), QStringLiteral("outline"), body);
        chip->setObjectName(QStringLiteral("widthPreset"));
        const int chosen = value;
        connect(chip, &QPushButton::clicked, field, [field, chosen] { field->setText(QString::number(chosen)); });
        chips->addWidget(chip);
    }
    bodyLayout->addLayout(chips);
    bodyLayout->addWidget(new QLabel(QStringLiteral("Lebar Kolom (px)"), body));
    auto* fieldRow = new QHBoxLayout;
    fieldRow->addWidget(field, 1);
    fieldRow->addWidget(new QLabel(QStringLiteral("px"), body));
    bodyLayout->addLayout(fieldRow);
    auto* all = new QCheckBox(QStringLiteral("Terapkan ke semua kolom di sheet ini"), body);
    all->setObjectName(QStringLiteral("applyToAllColumns"));
    all->setChecked(allColumns);
    bodyLayout->addWidget(all);
    layout->addWidget(body);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = promptButton(QStringLiteral("Batal"), QStringLiteral("text"), prompt);
    cancel->setObjectName(QStringLiteral("promptCancel"));
    auto* apply = promptButton(QStringLiteral("Terapkan"), QStringLiteral("primary"), prompt);
    apply->setObjectName(QStringLiteral("promptConfirm"));
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, prompt, &QDialog::reject);
    // The checkbox and the field are read at confirmation, while the column and the count are
    // those from the opening of the prompt.
    connect(apply, &QPushButton::clicked, this, [this, prompt, field, all, column, columnCount, widthAtOpening] {
        bool ok = false;
        double width = field->text().trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(width))
            width = widthAtOpening;
        const bool toAll = all->isChecked();
        prompt->accept();
        if (toAll)
            _setAllColumnsWidth(columnCount, width);
        else
            _setColumnWidth(column, width);
    });
    prompt->open();
    field->setFocus();
    // With the old value selected, the first digit typed replaces it.
    field->selectAll();
}

// ---- writing and closing ----

QCoro::Task<void> ExcelEditorDialog::_save()
{
    // The dialog can be closed and deleted while the save is running. What is needed afterwards is
    // therefore held in locals, and the dialog is reached only through this pointer, which turns
    // null with it.
    QPointer<ExcelEditorDialog> self(this);
    ExcelEditorNotifier* notifier = m_notifier;
    ProviderScope& scope = m_scope;
    const bool saved = co_await notifier->saveChanges(scope);
    // The notice needs a visible dialog to appear on. A save that returns false shows none from
    // here.
    if (saved && self && self->isVisible())
        showNotice(self, stringsProvider(scope).saveChangesSuccess());
}

QCoro::Task<void> ExcelEditorDialog::_export()
{
    // Nothing after the wait touches the dialog, so no guard is needed; visible results have to
    // come through the state.
    ExcelEditorNotifier* notifier = m_notifier;
    co_await notifier->exportAsNewFile();
}

// Closes the editor only after a successful save. If it fails, the dialog stays open with the
// edits still in it.
QCoro::Task<void> ExcelEditorDialog::_saveAndClose()
{
    QPointer<ExcelEditorDialog> self(this);
    ExcelEditorNotifier* notifier = m_notifier;
    const bool saved = co_await notifier->saveChanges(m_scope);
    if (saved && self && self->isVisible()) {
        // Set before closing, so that a reject() arriving on the way out goes straight through and
        // does not ask again.
        self->m_closing = true;
        self->QDialog::accept();
    }
}

// Without changes, or once closing has been decided, the dialog closes at once. Otherwise it stays
// visible and only the question appears; Qt ignores a window's close request when the dialog is
// still visible after this call.
void ExcelEditorDialog::reject()
{
    // Escape, the close button and the window's own close all come here.
    if (m_closing || !state().isModified) {
        m_closing = true;
        QDialog::reject();
        return;
    }
    _requestClose();
}

void ExcelEditorDialog::_requestClose()
{
    // Pressing Escape or the close button again must not stack a second question. Visibility is
    // tested too, because an answered one remains a child until its delayed deletion.
    if (auto* open = findChild<QDialog*>(QStringLiteral("closeConfirmation")); open && open->isVisible())
        return;
    const AppStrings& s = stringsProvider(m_scope);
    auto* confirm = new QDialog(this);
    confirm->setObjectName(QStringLiteral("closeConfirmation"));
    confirm->setAttribute(Qt::WA_DeleteOnClose);
    confirm->setStyleSheet(commonPageStyleSheet(pageColors()));
    auto* layout = new QVBoxLayout(confirm);
    layout->setContentsMargins(22, 20, 22, 18);
    layout->setSpacing(12);
    auto* title = new QLabel(s.saveChangesConfirmTitle(), confirm);
    title->setProperty("role", QStringLiteral("sectionTitle"));
    layout->addWidget(title);
    auto* text = new QLabel(s.saveChangesConfirmDesc(), confirm);
    text->setWordWrap(true);
    text->setMinimumWidth(380);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* discard = promptButton(s.closeWithoutSaving(), QStringLiteral("dangerOutline"), confirm);
    discard->setObjectName(QStringLiteral("closeWithoutSavingButton"));
    auto* save = promptButton(s.saveAndClose(), QStringLiteral("primary"), confirm);
    save->setObjectName(QStringLiteral("saveAndCloseButton"));
    buttons->addWidget(discard);
    buttons->addWidget(save);
    layout->addLayout(buttons);
    // Calls the base class directly, as the overridden reject() would find the state still
    // modified and ask again if the flag were not set.
    connect(discard, &QPushButton::clicked, this, [this, confirm] {
        confirm->accept();
        m_closing = true;
        QDialog::reject();
    });
    // The question closes right away, while the editor stays visible until the save has finished.
    connect(save, &QPushButton::clicked, this, [this, confirm] {
        confirm->accept();
        _saveAndClose();
    });
    // Escape dismisses only the question: neither handler runs, and the editor stays open with its
    // edits.
    confirm->open();
}

} // namespace vorda
