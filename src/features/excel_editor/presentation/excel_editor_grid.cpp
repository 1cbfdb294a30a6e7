/*
 * Feeds a table view with one sheet and draws its cells and headers. Data comes in through
 * setSheet, which stores headers, rows and the selected cell and tells the view what to repaint;
 * the delegate then reads what it paints through the model's roles. An edit goes the other way:
 * the delegate opens a line editor on the raw text, Enter marks it as confirmed, setModelData
 * hands the text to setData, and setData passes it to onEdit without changing the stored rows. The
 * new value is therefore seen after the next setSheet. The headers work out their own button areas
 * and report clicks by signal.
 */
#include "features/excel_editor/presentation/excel_editor_grid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/services/formula_evaluator_service.h"
#include "core/widgets/page_style.h"

namespace vorda {

namespace {

// Leading white space is skipped, so a text of two spaces and =A1 counts as a formula, while an
// empty or blank text does not.
bool isFormulaText(const QString& text)
{
    for (QChar c : text) {
        if (c.isSpace())
            continue;
        return c == u'=';
    }
    return false;
}

// Chops the digits off the end of a cell coordinate, so that AB1 leaves AB.
QString columnLetters(int index)
{
    QString name = FormulaEvaluatorService::getCellCoordinate(0, index);
    while (!name.isEmpty() && name.back().isDigit())
        name.chop(1);
    return name;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// Both the painting and the click area of the horizontal header are built from these widths, so a
// change here moves the dots and the place that reacts to a click together.
constexpr int kMoreButtonWidth = 22;
constexpr int kResizeStrip = 10;

} // namespace

// ---- model ----

ExcelEditorGridModel::ExcelEditorGridModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// Compares the new sheet with the stored one before overwriting it, because the shape decides how
// the view is told. Another row or header count resets the model, which makes the view drop its
// indexes and any open editor; equal counts send change signals for the existing cells instead.
void ExcelEditorGridModel::setSheet(const TableData& sheet, bool showEvaluated, int selectedRow, int selectedCol)
{
    const bool sameShape = sheet.rows.size() == m_rows.size() && sheet.headers.size() == m_headers.size();
    const bool headersChanged = sheet.headers != m_headers;
    // The reset has to be announced while the old rows are still in place; the matching end call
    // follows once all members are set.
    if (!sameShape)
        beginResetModel();
    const int oldSelectedRow = m_selectedRow;
    m_headers = sheet.headers;
    m_rows = sheet.rows;
    m_showEvaluated = showEvaluated;
    m_selectedRow = selectedRow;
    m_selectedCol = selectedCol;
    // With raw values shown, displayText does not read the cache, so it may keep older rows until
    // computed values are switched on again.
    if (showEvaluated)
        m_cache.setRows(m_rows);
    if (!sameShape) {
        endResetModel();
        return;
    }
    // A sheet without rows or columns has no corner indexes to report.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    if (headersChanged)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
    // The row header paints the selected row's number differently, so a moved selection has to
    // repaint that header too.
    if (oldSelectedRow != selectedRow && rowCount() > 0)
        emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

int ExcelEditorGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ExcelEditorGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_headers.size());
}

QString ExcelEditorGridModel::displayText(int row, int col) const
{
    // A row may hold fewer cells than there are headers. Column 3 of a two-cell row under five
    // headers gives empty text instead of reading past the row.
    if (row < 0 || row >= m_rows.size() || col < 0 || col >= m_rows.at(row).size())
        return {};
    const CellValue& raw = m_rows.at(row).at(col);
    if (!m_showEvaluated)
        return raw.toText();
    return m_cache.value(row, col).toText();
}

QVariant ExcelEditorGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int r = index.row();
    const int c = index.column();
    const Row& raw = m_rows.at(r);
    const QString rawText = c < raw.size() ? raw.at(c).toText() : QString();
    switch (role) {
    case Qt::DisplayRole:
        return displayText(r, c);
    // Editing works on the source text, not the result: a cell holding =1+2 is displayed as its
    // computed value but opens in the editor as =1+2.
    case Qt::EditRole:
    case RawTextRole:
        return rawText;
    case IsFormulaRole:
        return isFormulaText(rawText);
    // Differs from IsFormulaRole while raw values are shown: the cell still gets its badge, but
    // its text is not drawn as a computed result.
    case IsComputedRole:
        return m_showEvaluated && isFormulaText(rawText);
    case IsSelectedRole:
        return r == m_selectedRow && c == m_selectedCol;
    case Qt::ToolTipRole:
        return {};
    default:
        return {};
    }
}

QVariant ExcelEditorGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= m_headers.size())
        return {};
    return m_headers.at(section);
}

Qt::ItemFlags ExcelEditorGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool ExcelEditorGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Refuses roles other than the edit role, and any edit while no onEdit is set. No dataChanged
    // is sent from here; that signal comes from setSheet.
    if (!index.isValid() || role != Qt::EditRole || !onEdit)
        return false;
    onEdit(index.row(), index.column(), value.toString());
    return true;
}

// ---- delegate ----

void ExcelEditorCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    const PageColors colors = pageColors();
    const QRect r = option.rect;
    painter->save();
    painter->fillRect(r, colors.card);
    const bool selected = index.data(ExcelEditorGridModel::IsSelectedRole).toBool();
    if (selected)
        painter->fillRect(r, withAlpha(colors.primary, 0.10));
    // Drawing just the right and bottom edges lets neighbouring cells share one line instead of
    // showing two side by side.
    painter->setPen(withAlpha(colors.mutedText, 0.2));
    painter->drawLine(r.topRight(), r.bottomRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());

    const QString text = index.data(Qt::DisplayRole).toString();
    const bool formula = index.data(ExcelEditorGridModel::IsFormulaRole).toBool();
    QFont font = option.font;
    font.setPixelSize(13);
    if (index.data(ExcelEditorGridModel::IsComputedRole).toBool())
        font.setWeight(QFont::DemiBold);
    painter->setFont(font);
    // The error colour goes by the displayed text: a leading # is enough, whether the text was
    // computed or typed.
    painter->setPen(text.startsWith(u'#') ? colors.error : colors.text);

    QRect textRect = r.adjusted(8, 0, -8, 0);
    if (formula) {
        QFont badgeFont = font;
        badgeFont.setPixelSize(10);
        badgeFont.setWeight(QFont::Bold);
        const int badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(QStringLiteral("fx")) + 8;
        // The badge sits 6 pixels inside the right edge, and the text ends 4 pixels before it. In
        // a cell from x 0 to 139 with a badge 20 wide, the badge starts at 113 and the text area
        // ends at 109.
        const QRect badge(r.right() - 6 - badgeWidth, r.center().y() - 8, badgeWidth, 16);
        QColor secondary = colors.dark ? QColor(0x5E, 0xEA, 0xD4) : QColor(0x0F, 0x76, 0x6E);
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(secondary, 0.12));
        painter->drawRoundedRect(badge, 4, 4);
        painter->setFont(badgeFont);
        painter->setPen(secondary);
        painter->drawText(badge, Qt::AlignCenter, QStringLiteral("fx"));
        // The badge changed both font and pen, so the cell's own are set again before its text is
        // drawn.
        painter->setFont(font);
        painter->setPen(text.startsWith(u'#') ? colors.error : colors.text);
        textRect.setRight(badge.left() - 4);
    }
    const QString elided = QFontMetrics(font).elidedText(text, Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, elided);

    if (selected) {
        painter->setBrush(Qt::NoBrush);
        QPen pen(colors.primary, 1.8);
        painter->setPen(pen);
        // The inset is half the pen width of 1.8, which keeps the whole stroke inside the cell
        // where a neighbour's background cannot cover it.
        painter->drawRect(QRectF(r).adjusted(0.9, 0.9, -0.9, -0.9));
    }
    painter->restore();
}

QWidget* ExcelEditorCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* editor = new QLineEdit(parent);
    editor->setObjectName(QStringLiteral("cellEditor"));
    editor->setFrame(false);
    QFont font = editor->font();
    font.setPixelSize(13);
    editor->setFont(font);
    // As long as this stays false, setModelData drops the text; eventFilter turns it true on
    // Enter.
    editor->setProperty("confirmed", false);
    return editor;
}

void ExcelEditorCellDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    // Only when opened: a refresh of the model must not reset what is typed.
    auto* line = static_cast<QLineEdit*>(editor);
    // A new editor has no such property yet, and a missing property reads as false, so the first
    // call fills the text.
    if (!line->property("filled").toBool()) {
        line->setText(index.data(ExcelEditorGridModel::RawTextRole).toString());
        line->setProperty("filled", true);
    }
}

void ExcelEditorCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    // The view also commits when the current cell moves; only Enter counts.
    auto* line = static_cast<QLineEdit*>(editor);
    if (line->property("confirmed").toBool())
        model->setData(index, line->text(), Qt::EditRole);
}

bool ExcelEditorCellDelegate::eventFilter(QObject* object, QEvent* event)
{
    auto* editor = qobject_cast<QLineEdit*>(object);
    if (!editor)
        return QStyledItemDelegate::eventFilter(object, event);
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Has to be set before commitData is emitted, because the view answers that signal by
            // calling setModelData, which checks it.
            editor->setProperty("confirmed", true);
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
            return true;
        }
        // Other keys go straight to the line editor. The base class is bypassed, as it would take
        // Tab to commit and move on to the next cell.
        return false;
    }
    if (event->type() == QEvent::FocusOut) {
        // Losing the focus closes the editor unconfirmed, so text typed without Enter is
        // discarded; the base class would commit it here.
        emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
        return false;
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// ---- headers ----

ExcelEditorHeaderView::ExcelEditorHeaderView(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent)
{
    setSectionsClickable(false);
    setHighlightSections(false);
    if (orientation == Qt::Horizontal) {
        // These limits and the default repeat the 60..1000 range and the 140 that
        // ExcelEditorDialog states for its column widths, so both places must change together.
        setMinimumSectionSize(60);
        setMaximumSectionSize(1000);
        setDefaultSectionSize(140);
        setSectionResizeMode(QHeaderView::Interactive);
        setFixedHeight(46);
    } else {
        setSectionResizeMode(QHeaderView::Fixed);
        setDefaultSectionSize(36);
        setMinimumSectionSize(36);
        setFixedWidth(55);
    }
}

QSize ExcelEditorHeaderView::sizeHint() const
{
    // Overrides just the fixed side, so the view reserves the same 46 or 55 pixels that the
    // constructor set.
    QSize size = QHeaderView::sizeHint();
    if (orientation() == Qt::Horizontal)
        size.setHeight(46);
    else
        size.setWidth(55);
    return size;
}

// Works in viewport coordinates, so the result moves with scrolling. A column at position 0, 140
// wide, gets x 108, y 11, width 22 and height 24, leaving the last 10 pixels free for dragging the
// column edge. A row 36 high in the 55 wide header gets x 37, 8 pixels below its top, 16 by 20.
QRect ExcelEditorHeaderView::moreButtonRect(int logicalIndex) const
{
    const int position = sectionViewportPosition(logicalIndex);
    const int size = sectionSize(logicalIndex);
    if (orientation() == Qt::Horizontal)
        return QRect(position + size - kResizeStrip - kMoreButtonWidth, (height() - 24) / 2, kMoreButtonWidth, 24);
    return QRect(width() - 18, position + (size - 20) / 2, 16, 20);
}

void ExcelEditorHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    const PageColors colors = pageColors();
    painter->save();
    painter->fillRect(rect, colors.subtleFill);
    painter->setPen(withAlpha(colors.mutedText, 0.2));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    const auto* gridModel = qobject_cast<const ExcelEditorGridModel*>(model());
    QFont font = painter->font();

    if (orientation() == Qt::Vertical) {
        // With a model of another type the cast gives null and no row is drawn as selected.
        const bool selected = gridModel && gridModel->selectedRow() == logicalIndex;
        if (selected)
            painter->fillRect(rect, withAlpha(colors.primary, 0.15));
        font.setPixelSize(12);
        font.setWeight(selected ? QFont::Bold : QFont::Normal);
        painter->setFont(font);
        painter->setPen(selected ? colors.primary : colors.mutedText);
        // The area is cut by 14 pixels on the right, so the centred number stays clear of the
        // dots.
        painter->drawText(rect.adjusted(0, 0, -14, 0), Qt::AlignCenter, QString::number(logicalIndex + 1));
        painter->setPen(colors.mutedText);
        painter->drawText(QRect(rect.right() - 16, rect.top(), 14, rect.height()), Qt::AlignCenter,
                          QStringLiteral("\u22EE"));
        painter->restore();
        return;
    }

    const QString header = model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    // For a section of 140 by 46 this leaves 98 by 38 pixels: 14 for the letters on top and 23 for
    // the name below. At the minimum width of 60 the text still has 18 pixels.
    const QRect textArea = rect.adjusted(8, 4, -(kResizeStrip + kMoreButtonWidth + 2), -4);
    QFont letters = font;
    letters.setPixelSize(10);
    letters.setWeight(QFont::Bold);
    painter->setFont(letters);
    painter->setPen(colors.primary);
    painter->drawText(QRect(textArea.left(), textArea.top(), textArea.width(), 14), Qt::AlignLeft | Qt::AlignVCenter,
                      columnLetters(logicalIndex));
    QFont name = font;
    name.setPixelSize(13);
    name.setWeight(QFont::Bold);
    painter->setFont(name);
    painter->setPen(header.isEmpty() ? colors.mutedText : colors.text);
    const QString shown = header.isEmpty() ? QStringLiteral("(Kosong)") : header;
    const QRect nameRect(textArea.left(), textArea.top() + 15, textArea.width(), textArea.height() - 15);
    painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetrics(name).elidedText(shown, Qt::ElideRight, nameRect.width()));
    // "more" button and the resize strip's bar
    const QRect more(rect.right() - kResizeStrip - kMoreButtonWidth, rect.top(), kMoreButtonWidth, rect.height());
    painter->setPen(colors.mutedText);
    painter->setFont(name);
    painter->drawText(more, Qt::AlignCenter, QStringLiteral("\u22EE"));
    painter->fillRect(QRectF(rect.right() - 4.5, rect.center().y() - 10, 2.5, 20), withAlpha(colors.mutedText, 0.35));
    painter->restore();
}

void ExcelEditorHeaderView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int logical = logicalIndexAt(pos);
    // Tested first, so that a press on the button neither starts a resize nor counts as a row
    // click. Outside all sections logicalIndexAt gives -1, which must not reach moreButtonRect.
    if (event->button() == Qt::LeftButton && logical >= 0 && moreButtonRect(logical).contains(pos)) {
        emit moreRequested(logical, mapToGlobal(pos));
        event->accept();
        return;
    }
    if (orientation() == Qt::Vertical) {
        if (event->button() == Qt::LeftButton && logical >= 0)
            emit rowClicked(logical);
        // Presses on the row header end here and do not reach the base class; on the column header
        // the rest is passed on, since the base class does the resizing.
        event->accept();
        return;
    }
    QHeaderView::mousePressEvent(event);
}

} // namespace vorda
