/*
 * Lets the user tick sheets of one file, settle on a header row and hand one source per ticked
 * sheet to the notifier. User actions change a small state (file index, ticked names, detection
 * result, key of the last request) and refresh then redraws the widgets from it. runDetection
 * starts the detect coroutine for the first ticked sheet, and the key tells a late answer from the
 * current one. State has to be reset before refresh or runDetection is called, since both read it
 * at once. Once closeDialog has set m_closed, detection changes nothing more.
 */
#include "features/merge/presentation/add_sheet_dialog.h"

#include <algorithm>
#include <limits>
#include <memory>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QVBoxLayout>

#include "core/services/excel_service.h"
#include "core/widgets/elided_combo_box.h"
#include "core/widgets/header_row_check.h"
#include "core/widgets/mnemonic_text.h"
#include "core/widgets/page_icons.h"
#include "core/widgets/page_style.h"
#include "core/widgets/spinner_widget.h"
#include "features/merge/presentation/merge_page_widgets.h"
#include "features/merge/providers/merge_two_sheets_provider.h"

namespace vorda {

namespace {

const QString kNoSheets = QStringLiteral("Tidak ada sheet ditemukan");

} // namespace

AddSheetDialog::AddSheetDialog(QWidget* window, MergeTwoSheetsNotifier& notifier, QList<ParsedFileModel> files,
                               AppStrings strings)
    : QWidget(window)
    , m_notifier(notifier)
    , m_files(std::move(files))
    , m_strings(strings)
{
    setObjectName(QStringLiteral("addSheetDialog"));
    setAttribute(Qt::WA_StyledBackground, true);
    // The id selector keeps the dark background on this widget; a plain QWidget rule would also
    // colour the child widgets.
    setStyleSheet(QStringLiteral("QWidget#addSheetDialog{background:rgba(0,0,0,110);}"));
    setFocusPolicy(Qt::StrongFocus);
    // The dialog is a child laid over the window, not a window of its own, so no layout resizes
    // it. eventFilter watches the window and copies its new size.
    window->installEventFilter(this);
    setGeometry(window->rect());

    const PageColors c = pageColors();
    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("addSheetPanel"));
    m_panel->setFixedWidth(540);
    QColor amber(0xF5, 0x9E, 0x0B);
    QColor amberFill = amber;
    amberFill.setAlphaF(c.dark ? 0.16f : 0.1f);
    // Each literal has its own arg call because arg binds tighter than +, so %1 and %2 start
    // afresh in each piece. The common sheet comes first, so that the rules after it win where
    // selectors weigh the same.
    m_panel->setStyleSheet(
        commonPageStyleSheet(c)
        + QStringLiteral("QFrame#addSheetPanel{background:%1;border:1px solid %2;border-radius:16px;}").arg(css(c.card), css(c.cardBorder))
        + QStringLiteral("QFrame#bannerNotice{background:%1;border:1px solid %2;border-radius:10px;}").arg(css(amberFill), css(amber))
        + QStringLiteral("QLabel#dialogTitle{font-size:18px;font-weight:700;}QLabel[role=\"step\"]{font-weight:600;}"
                         "QComboBox,QLineEdit{background:%1;border:1px solid %2;border-radius:8px;padding:7px 10px;color:%3;}"
                         "QScrollArea#sheetScroll{background:transparent;border:1px solid %2;border-radius:10px;}"
                         "QWidget#sheetListBody{background:transparent;}QCheckBox{color:%3;font-weight:600;}")
              .arg(css(c.inputFill), css(c.inputBorder), css(c.text)));
    auto* center = new QVBoxLayout(this);
    center->setContentsMargins(16, 16, 16, 16);
    center->addStretch(1);
    center->addWidget(m_panel, 0, Qt::AlignHCenter);
    center->addStretch(1);
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(12);

    auto* title = mergeLabel(m_panel, "dialogTitle");
    title->setText(m_strings.addSheetDialogTitle());
    layout->addWidget(title);

    auto* fileLabel = mergeLabel(m_panel, "stepSelectFile", "step");
    fileLabel->setText(m_strings.stepSelectFile());
    layout->addWidget(fileLabel);
    m_fileBox = new ElidedComboBox(m_panel);
    m_fileBox->setObjectName(QStringLiteral("fileBox"));
    m_fileBox->setIconSize(QSize(18, 18));
    // The width follows the 20-character minimum instead of the longest entry, so a long file name
    // cannot push the box beyond the fixed panel width.
    m_fileBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_fileBox->setMinimumContentsLength(20);
    // Entries are added in the order of m_files, so a combo box index is also an index into
    // m_files; chooseFile and refresh rely on that.
    for (const ParsedFileModel& file : m_files) {
        const bool csv = file.fileName.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
        m_fileBox->addItem(csv ? pageIcon(PageIcon::Document, QColor(0x19, 0x76, 0xD2))
                               : pageIcon(PageIcon::Table, QColor(0x10, 0x7C, 0x41)),
                           file.fileName + QStringLiteral("  ") + m_strings.sheetCountBadge(file.sheets.size()));
    }
    layout->addWidget(m_fileBox);
    // activated reports a choice by the user only, so the setCurrentIndex call in refresh does not
    // come back here as a new choice.
    connect(m_fileBox, &QComboBox::activated, this, [this](int index) { chooseFile(index); });

    auto* sheetRow = new QHBoxLayout;
    m_sheetLabel = mergeLabel(m_panel, "stepSelectSheet", "step");
    m_sheetLabel->setText(m_strings.stepSelectSheet());
    sheetRow->addWidget(m_sheetLabel);
    sheetRow->addStretch(1);
    m_selectAll = new QPushButton(m_panel);
    m_selectAll->setObjectName(QStringLiteral("selectAllSheets"));
    m_selectAll->setProperty("role", QStringLiteral("text"));
    m_selectAll->setCursor(Qt::PointingHandCursor);
    sheetRow->addWidget(m_selectAll);
    layout->addLayout(sheetRow);
    connect(m_selectAll, &QPushButton::clicked, this, [this] { toggleAll(); });

    auto* scroll = new QScrollArea(m_panel);
    m_sheetScroll = scroll;
    scroll->setObjectName(QStringLiteral("sheetScroll"));
    scroll->setWidgetResizable(true);
    scroll->setMaximumHeight(220);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* listBody = new QWidget(scroll);
    listBody->setObjectName(QStringLiteral("sheetListBody"));
    m_sheetList = new QVBoxLayout(listBody);
    m_sheetList->setContentsMargins(12, 10, 12, 10);
    m_sheetList->setSpacing(6);
    scroll->setWidget(listBody);
    layout->addWidget(scroll);
    m_noSheets = mergeLabel(m_panel, "noSheets", "muted");
    m_noSheets->setText(kNoSheets);
    layout->addWidget(m_noSheets);

    m_headerLabel = mergeLabel(m_panel, "stepHeaderRow", "step");
    m_headerLabel->setText(m_strings.stepHeaderRow());
    layout->addWidget(m_headerLabel);
    auto* headerRow = new QHBoxLayout;
    m_headerField = new QLineEdit(QStringLiteral("1"), m_panel);
    m_headerField->setObjectName(QStringLiteral("headerRowField"));
    m_headerField->setPlaceholderText(QStringLiteral("1"));
    m_headerField->setInputMethodHints(Qt::ImhDigitsOnly);
    headerRow->addWidget(m_headerField, 1);
    // textEdited is sent for typing but not for setText. That is how a row entered by the user is
    // told apart from one filled in by detect or by the use-row button.
    connect(m_headerField, &QLineEdit::textEdited, this, [this] { m_fieldTyped = true; });
    // The check mark and the notice speak of the row the field holds.
    connect(m_headerField, &QLineEdit::textChanged, this, [this] { refresh(); });
    m_spinner = new SpinnerWidget(m_panel, 20);
    m_spinner->setColor(c.primary);
    headerRow->addWidget(m_spinner);
    m_validMark = new QLabel(m_panel);
    m_validMark->setObjectName(QStringLiteral("headerValidMark"));
    m_validMark->setPixmap(pageIconPixmap(PageIcon::Check, QColor(0x10, 0x7C, 0x41), 22, devicePixelRatioF()));
    headerRow->addWidget(m_validMark);
    layout->addLayout(headerRow);

    m_notice = new QFrame(m_panel);
    m_notice->setObjectName(QStringLiteral("bannerNotice"));
    auto* noticeLayout = new QHBoxLayout(m_notice);
    noticeLayout->setContentsMargins(12, 10, 12, 10);
    noticeLayout->setSpacing(10);
    auto* noticeIcon = new QLabel(m_notice);
    noticeIcon->setPixmap(pageIconPixmap(PageIcon::Warning, amber, 20, devicePixelRatioF()));
    noticeLayout->addWidget(noticeIcon, 0, Qt::AlignTop);
    m_noticeText = mergeLabel(m_notice, "bannerText");
    m_noticeText->setWordWrap(true);
    noticeLayout->addWidget(m_noticeText, 1);
    m_useRow = new QPushButton(m_notice);
    m_useRow->setObjectName(QStringLiteral("useRowButton"));
    m_useRow->setProperty("role", QStringLiteral("outline"));
    m_useRow->setProperty("compact", true);
    m_useRow->setCursor(Qt::PointingHandCursor);
    noticeLayout->addWidget(m_useRow, 0, Qt::AlignVCenter);
    layout->addWidget(m_notice);
    // setText emits textChanged when the text differs, so refresh checks the new row without being
    // called here.
    connect(m_useRow, &QPushButton::clicked, this, [this] {
        if (m_result)
            m_headerField->setText(QString::number(approvedHeaderRow(*m_result)));
    });

    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 8, 0, 0);
    actions->addStretch(1);
    m_cancel = new QPushButton(mnemonicSafe(m_strings.cancel()), m_panel);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_cancel->setProperty("role", QStringLiteral("outline"));
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_add = new QPushButton(m_panel);
    m_add->setObjectName(QStringLiteral("addSheetsButton"));
    m_add->setProperty("role", QStringLiteral("primary"));
    m_add->setCursor(Qt::PointingHandCursor);
    actions->addWidget(m_cancel);
    actions->addWidget(m_add);
    layout->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeDialog(); });
    connect(m_add, &QPushButton::clicked, this, [this] { addAndClose(); });

    // Start with the first file and its first sheet ticked. Without files the index stays -1 and
    // chosenFile returns null, which the other methods treat as nothing to do.
    if (!m_files.isEmpty()) {
        m_fileIndex = 0;
        if (!m_files.first().sheets.isEmpty())
            m_ticked.append(m_files.first().sheets.first().name);
    }
    // The check boxes must exist before refresh can tick them. Detection is not called here:
    // refresh finds a ticked sheet without a result and queues runDetection for the event loop.
    rebuildSheets();
    refresh();
    // A child added to a window that is already visible stays hidden until shown, and raise puts
    // it above its siblings. The focus is needed for Escape to reach keyPressEvent.
    raise();
    show();
    setFocus();
}

const ParsedFileModel* AddSheetDialog::chosenFile() const
{
    // The pointer leads into m_files, which does not change after construction, so it stays valid
    // as long as the dialog. Null means that no file is chosen.
    return m_fileIndex >= 0 && m_fileIndex < m_files.size() ? &m_files.at(m_fileIndex) : nullptr;
}

void AddSheetDialog::chooseFile(int index)
{
    if (index < 0 || index >= m_files.size())
        return;
    // Everything tied to the previous file goes before the widgets are rebuilt. Clearing m_lastKey
    // also makes an answer still on its way count as stale in detect.
    m_fileIndex = index;
    m_fieldTyped = false;
    m_ticked.clear();
    m_result.reset();
    m_lastKey.reset();
    if (!m_files.at(index).sheets.isEmpty())
        m_ticked.append(m_files.at(index).sheets.first().name);
    rebuildSheets();
    refresh();
    runDetection();
}

void AddSheetDialog::toggleSheet(const QString& name, bool ticked)
{
    // New names go to the end, so the first entry is the sheet ticked longest, not the topmost in
    // the list. With A and B ticked, unticking A and ticking it again gives B, A, and detection
    // then reads B.
    if (ticked && !m_ticked.contains(name))
        m_ticked.append(name);
    else if (!ticked)
        m_ticked.removeAll(name);
    // Detection runs again after each tick, even if the first sheet is the same. A typed row
    // survives that, because m_sourceKey still matches in runDetection.
    m_result.reset();
    m_lastKey.reset();
    refresh();
    runDetection();
}

void AddSheetDialog::toggleAll()
{
    const ParsedFileModel* file = chosenFile();
    if (!file)
        return;
    // Equal counts mean that all sheets are ticked, and the press clears them. Otherwise the
    // missing ones are appended: with only B ticked out of A, B, C the list becomes B, A, C, so B
    // remains the sheet used for detection.
    if (m_ticked.size() == file->sheets.size()) {
        m_ticked.clear();
    } else {
        for (const TableData& sheet : file->sheets)
            if (!m_ticked.contains(sheet.name))
                m_ticked.append(sheet.name);
    }
    refresh();
}

void AddSheetDialog::rebuildSheets()
{
    clearLayoutLater(m_sheetList);
    // The boxes are forgotten together with their rows, so refresh does not set check marks on
    // those of the previous file.
    m_sheetBoxes.clear();
    const ParsedFileModel* file = chosenFile();
    if (!file)
        return;
    for (const TableData& sheet : file->sheets) {
        auto* entry = new QWidget(m_sheetList->parentWidget());
        auto* v = new QVBoxLayout(entry);
        v->setContentsMargins(0, 2, 0, 2);
        v->setSpacing(0);
        // a sheet name is shown as it stands: "&" would otherwise mark a shortcut
        auto* box = new QCheckBox(mnemonicSafe(sheet.name), entry);
        box->setObjectName(QStringLiteral("sheetBox"));
        // The visible text may carry doubled ampersands, so the raw name is kept as a property;
        // refresh compares that with m_ticked.
        box->setProperty("sheet", sheet.name);
        v->addWidget(box);
        auto* rows = mergeLabel(entry, "sheetRows", "muted");
        rows->setText(m_strings.rowCountBadge(sheet.rowCount()));
        rows->setContentsMargins(26, 0, 0, 0);
        v->addWidget(rows);
        m_sheetList->addWidget(entry);
        const QString name = sheet.name;
        connect(box, &QCheckBox::clicked, this, [this, name](bool checked) { toggleSheet(name, checked); });
        m_sheetBoxes.append(box);
    }
    if (m_sheetBoxes.isEmpty())
        return;
    // A tall dialog squeezes the list to its smallest size: keep up to three
    // whole sheets in view, the rest scroll.
    const QMargins m = m_sheetList->contentsMargins();
    // The first entry's height stands for the others. With entries 40 high, five sheets and a
    // frame of 1, the minimum is 20 + 3 * 40 + 2 * 6 + 2 = 154. At 70 the sum would be 244 and is
    // capped at the maximum of 220, so the minimum never exceeds the maximum.
    const int entryHeight = m_sheetList->itemAt(0)->sizeHint().height();
    const int shown = std::min<int>(int(file->sheets.size()), 3);
    const auto* frameOf = qobject_cast<const QFrame*>(m_sheetScroll);
    const int frame = frameOf ? 2 * frameOf->frameWidth() : 0;
    m_sheetScroll->setMinimumHeight(std::min(m.top() + m.bottom() + shown * entryHeight
                                                 + (shown - 1) * m_sheetList->spacing() + frame,
                                             m_sheetScroll->maximumHeight()));
}

// Brings the widgets in line with the state and may be called at any time after the constructor
// has built them. It changes no state itself; at most it queues a detection.
void AddSheetDialog::refresh()
{
    const ParsedFileModel* file = chosenFile();
    {
        const QSignalBlocker blocker(m_fileBox);
        m_fileBox->setCurrentIndex(m_fileIndex);
    }
    const bool hasSheets = file && !file->sheets.isEmpty();
    m_noSheets->setVisible(!hasSheets);
    m_sheetScroll->setVisible(hasSheets);
    m_selectAll->setVisible(file && file->sheets.size() > 1);
    if (file)
        m_selectAll->setText(mnemonicSafe(m_ticked.size() == file->sheets.size() ? m_strings.deselectAllSheets()
                                                                    : m_strings.selectAllSheets()));
    // m_ticked decides, not the boxes: a box clicked by the user is set again from the list here.
    for (QCheckBox* box : m_sheetBoxes) {
        const QSignalBlocker blocker(box);
        box->setChecked(m_ticked.contains(box->property("sheet").toString()));
    }
    m_spinner->setVisible(m_detecting);
    const int row = fieldRow();
    // While a detection runs no earlier result is judged against the field, so mark and notice
    // wait for the answer.
    const HeaderRowCheck check = m_detecting ? HeaderRowCheck{} : HeaderRowCheck::of(m_result, row);
    m_validMark->setVisible(check.kind == HeaderRowCheck::Kind::valid);
    if (m_result) {
        // Blank header cells are not counted: ID, an empty cell and Name give 2 in the tool tip.
        int named = 0;
        for (const QString& h : m_result->headers)
            named += h.isEmpty() ? 0 : 1;
        m_validMark->setToolTip(m_strings.headerValidBadge(named));
    }
    const bool notice = check.kind == HeaderRowCheck::Kind::banner || check.kind == HeaderRowCheck::Kind::differs;
    m_notice->setVisible(notice);
    if (notice) {
        // m_result is dereferenced here, so these two kinds may be reported only when there is a
        // result.
        m_noticeText->setText(check.text(*m_result, row, m_strings));
        m_useRow->setText(mnemonicSafe(m_strings.useRowAsHeader(check.approvedRow)));
    }
    // None or one ticked sheet gives the plain label; from two on the label carries the number.
    m_add->setText(mnemonicSafe(m_ticked.size() < 2 ? m_strings.addButton() : m_strings.addNSheets(m_ticked.size())));
    m_add->setEnabled(file && !m_ticked.isEmpty());
    // Queued rather than called, since runDetection itself calls refresh. This does not loop after
    // a failed detection: m_lastKey still holds the key and runDetection returns at once. With
    // this as context the call is dropped if the dialog is destroyed first.
    if (!m_result && !m_detecting && file && !m_ticked.isEmpty())
        QTimer::singleShot(0, this, [this] { runDetection(); });
}

void AddSheetDialog::runDetection()
{
    const ParsedFileModel* file = chosenFile();
    if (m_closed || !file || m_ticked.isEmpty())
        return;
    const QString sheet = m_ticked.first();
    const QString key = file->filePath + QLatin1Char('_') + sheet;
    // The same request is not started twice. This also absorbs the call queued by refresh when
    // chooseFile or toggleSheet has already started the detection directly.
    if (m_lastKey == key)
        return;
    m_lastKey = key;
    // On the very first run m_sourceKey is empty, so a row typed before detection began is kept.
    if (m_sourceKey != key) {
        // Another sheet: its own detection sets the field, whatever was typed for the last one.
        if (m_sourceKey)
            m_fieldTyped = false;
        m_sourceKey = key;
    }
    // Set before refresh, so that the spinner shows and refresh does not queue another detection.
    m_detecting = true;
    refresh();
    // The returned task is dropped; a QCoro task starts at once and runs on to its end without an
    // owner.
    detect(file->filePath, sheet, key);
}

// The parameters are taken by value because the coroutine outlives the call that started it, and
// references could dangle after the first suspension.
QCoro::Task<void> AddSheetDialog::detect(QString path, QString sheet, QString key)
{
    // The dialog may be deleted while the detection is awaited, so self is tested before a member
    // is touched. The service is held by the coroutine itself and does not depend on the dialog.
    QPointer<AddSheetDialog> self(this);
    auto excel = std::make_shared<ExcelService>();
    std::optional<HeaderDetectionResult> result;
    try {
        result = co_await excel->detectHeaderRow(path, sheet);
    } catch (const std::exception&) {
        // silent: the spinner stops, nothing is offered
    }
    if (!self || m_closed)
        co_return;
    // The choice changed meanwhile. With a new key set, a newer detection owns the spinner and
    // this one leaves it alone. With no key nothing else is running, for example after the last
    // sheet was unticked, so the spinner has to be stopped here.
    if (m_lastKey != key) {
        if (!m_lastKey) {
            m_detecting = false;
            refresh();
        }
        co_return;
    }
    m_detecting = false;
    if (result) {
        // Stored before the field is set, because setText can run refresh through textChanged and
        // that must see the new result.
        m_result = result;
        if (!m_fieldTyped)
            m_headerField->setText(QString::number(approvedHeaderRow(*result)));
    }
    // Needed even after setText: if the field already held that row, textChanged is not sent and
    // the spinner would stay visible.
    refresh();
}

int AddSheetDialog::fieldRow() const
{
    bool ok = false;
    const qint64 typed = m_headerField->text().trimmed().toLongLong(&ok);
    // Text that is no number, an empty field included, counts as row 1. The clamp comes before the
    // cast to int, so 5000000000 becomes 2147483647 instead of wrapping round.
    return ok ? int(std::clamp<qint64>(typed, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())) : 1;
}

void AddSheetDialog::addAndClose()
{
    const ParsedFileModel* file = chosenFile();
    if (!file || m_ticked.isEmpty())
        return;
    const int headerRow = fieldRow();
    // Copies are taken before closing, so the loop below works on locals alone and does not depend
    // on the dialog while the notifier runs.
    const ParsedFileModel chosen = *file;
    const QStringList ticked = m_ticked;
    MergeTwoSheetsNotifier& notifier = m_notifier;
    closeDialog();
    for (const QString& sheet : ticked)
        notifier.addSourceSheet(SheetSourceConfig{chosen.filePath, chosen.fileName, sheet, headerRow});
}

void AddSheetDialog::closeDialog()
{
    if (m_closed)
        return;
    // deleteLater acts only when control is back in the event loop. Until then queued calls and a
    // resumed detect can still arrive, and they test this flag.
    m_closed = true;
    hide();
    deleteLater();
}

bool AddSheetDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed: the base class result is returned, so the window still handles
    // its own resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void AddSheetDialog::mousePressEvent(QMouseEvent* event)
{
    // Presses on bare parts of the panel are passed up to this widget as well, so the position
    // decides whether the scrim was hit.
    if (!m_panel->geometry().contains(event->position().toPoint()))
        closeDialog();
}

void AddSheetDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        closeDialog();
    else
        QWidget::keyPressEvent(event);
}

void AddSheetDialog::paintEvent(QPaintEvent* event)
{
    // the scrim is the style sheet's background (WA_StyledBackground)
    QWidget::paintEvent(event);
}

} // namespace vorda
