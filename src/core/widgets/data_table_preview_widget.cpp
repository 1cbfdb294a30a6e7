/*
 * Shows a table as a card: a title row with scroll buttons and a count badge, above either a
 * painted table view or a short text when there are no columns. setTableData() is the path for
 * data: it hands the table to the model, then reads it back to set the title, badge, visible page,
 * column widths and height. The model supplies texts and backgrounds, which the header view and
 * cell delegate paint with colours given by applyColors(). That method runs at construction and on
 * theme changes, and needs the child widgets to exist first.
 */
#include "core/widgets/data_table_preview_widget.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QScroller>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/widgets/elided_label.h"
#include "core/widgets/page_icons.h"
#include "core/widgets/page_style.h"
#include "core/widgets/table_preview_model.h"

namespace vorda {

namespace {

constexpr int kRowHeight = 36;
constexpr int kHeaderHeight = 40;
constexpr int kMinTableWidth = 500;
constexpr int kMaxVisibleRows = 15;
constexpr int kCellPadding = 12;

// Heading cells: tinted background, the column colour over it, and for a
// coloured column a link icon before the bold green label.
class PreviewHeaderView final : public QHeaderView {
public:
    explicit PreviewHeaderView(QWidget* parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
        setSectionsClickable(false);
        setHighlightSections(false);
        setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }

    void setColors(const PageColors& colors)
    {
        m_colors = colors;
        // The icon is rendered once per colour change and reused by each paintSection() call;
        // until the first setColors() the pixmap is null.
        m_link = pageIconPixmap(PageIcon::Link, QColor(0x10, 0x7C, 0x41), 14, devicePixelRatioF());
        viewport()->update();
    }

protected:
    void paintSection(QPainter* p, const QRect& rect, int section) const override
    {
        // A header view can exist before a model is set, and the lookups below need one.
        if (!model())
            return;
        p->save();
        p->fillRect(rect, m_colors.subtleFill);
        const QVariant background = model()->headerData(section, Qt::Horizontal, Qt::BackgroundRole);
        // A column without a colour yields an invalid variant, which cannot convert, so the plain
        // tint stays.
        if (background.canConvert<QColor>())
            p->fillRect(rect, background.value<QColor>());
        p->setPen(m_colors.cardBorder);
        p->drawLine(rect.bottomLeft(), rect.bottomRight());

        QRect textRect = rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
        const bool colored = model()->headerData(section, Qt::Horizontal, TablePreviewModel::ColumnColoredRole).toBool();
        QFont font = this->font();
        font.setWeight(colored ? QFont::Bold : QFont::DemiBold);
        if (colored) {
            // Half of the 14 pixel icon is taken off the centre: in a 40 high section starting at
            // 0 the centre is 19, so the icon starts at 12.
            const int y = rect.center().y() - 7;
            p->drawPixmap(QPoint(textRect.left(), y), m_link);
            // 14 pixels of icon plus a gap of 6.
            textRect.setLeft(textRect.left() + 20);
            p->setPen(QColor(0x10, 0x7C, 0x41));
        } else {
            p->setPen(m_colors.text);
        }
        p->setFont(font);
        const QString label = model()->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
        // The text is cut with the metrics of the font chosen above; those of the widget font
        // could misjudge the width of the bold label.
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(font).elidedText(label, Qt::ElideRight, textRect.width()));
        p->restore();
    }

    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        // The base class still decides the width; just the height is replaced, to agree with the
        // fixed header height that fitHeight() counts on.
        QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        size.setHeight(kHeaderHeight);
        return size;
    }

private:
    // Starting colours, replaced when the widget's constructor reaches applyColors().
    PageColors m_colors = pageColors(false);
    QPixmap m_link;
};

// Cells: background from the model, one line of plain text with an ellipsis,
// and a thin line under every row.
class PreviewCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Does not repaint by itself; applyColors() updates the viewport after calling it.
    void setColors(const PageColors& colors) { m_colors = colors; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        const QVariant background = index.data(Qt::BackgroundRole);
        if (background.canConvert<QColor>())
            p->fillRect(option.rect, background.value<QColor>());
        QColor line = m_colors.cardBorder;
        p->setPen(line);
        // The line lies on the last pixel row inside the cell, so the row painted below does not
        // cover it.
        p->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        const QRect textRect = option.rect.adjusted(kCellPadding, 0, -kCellPadding, 0);
        p->setPen(m_colors.text);
        p->setFont(option.font);
        const QString text = index.data(Qt::DisplayRole).toString();
        // The single-line flag turns line breaks inside a cell into spaces, so that a multi-line
        // value stays within its row.
        p->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                    option.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Measures the whole text without a cut, plus the padding paint() takes off at both sides,
        // so a column of this width shows the value without an ellipsis.
        const QString text = index.data(Qt::DisplayRole).toString();
        return {option.fontMetrics.horizontalAdvance(text) + 2 * kCellPadding, kRowHeight};
    }

private:
    PageColors m_colors = pageColors(false);
};

} // namespace

// Builds both pages and leaves the widget in a valid empty state, so the accessors and scroll
// buttons work before a table is given.
DataTablePreviewWidget::DataTablePreviewWidget(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("dataTablePreview"));
    setProperty("role", QStringLiteral("card"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(16, 12, 12, 12);
    headerLayout->setSpacing(8);
    m_iconLabel = new QLabel(header);
    m_iconLabel->setFixedSize(20, 20);
    headerLayout->addWidget(m_iconLabel);
    m_titleLabel = new ElidedLabel(header);
    QFont titleFont = m_titleLabel->font();
    titleFont.setBold(true);
    titleFont.setPixelSize(14);
    m_titleLabel->setFont(titleFont);
    // The title takes the spare width and gives it up first: it shortens with an ellipsis while
    // the buttons and the badge keep their size.
    headerLayout->addWidget(m_titleLabel, 1);

    // The buttons get their icons later, in applyColors(), because the icon colour follows the
    // theme.
    const auto makeScrollButton = [&](PageIcon, const QString& tooltip, const QString& name) {
        auto* button = new QToolButton(header);
        button->setObjectName(name);
        button->setProperty("role", QStringLiteral("icon"));
        button->setToolTip(tooltip);
        button->setIconSize(QSize(16, 16));
        button->setCursor(Qt::PointingHandCursor);
        headerLayout->addWidget(button);
        return button;
    };
    m_leftButton = makeScrollButton(PageIcon::ChevronLeft, QStringLiteral("Geser Kolom ke Kiri"),
                                    QStringLiteral("previewScrollLeft"));
    m_rightButton = makeScrollButton(PageIcon::ChevronRight, QStringLiteral("Geser Kolom ke Kanan"),
                                     QStringLiteral("previewScrollRight"));
    m_badge = new QLabel(header);
    m_badge->setTextFormat(Qt::PlainText);
    m_badge->setProperty("role", QStringLiteral("badge"));
    headerLayout->addWidget(m_badge);
    layout->addWidget(header);

    m_body = new QStackedWidget(this);
    m_emptyLabel = new QLabel(QStringLiteral("Tabel tidak memiliki data untuk ditampilkan."), m_body);
    m_emptyLabel->setTextFormat(Qt::PlainText);
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setProperty("role", QStringLiteral("muted"));
    m_emptyLabel->setMinimumHeight(96);
    m_body->addWidget(m_emptyLabel);

    m_model = new TablePreviewModel(this);
    m_view = new QTableView(m_body);
    m_view->setObjectName(QStringLiteral("previewTable"));
    // applyColors() casts the header and the delegate back to these two classes without a check,
    // so replacing either one here means changing the casts as well.
    m_view->setHorizontalHeader(new PreviewHeaderView(m_view));
    m_view->setItemDelegate(new PreviewCellDelegate(m_view));
    m_view->setModel(m_model);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setShowGrid(false);
    m_view->setWordWrap(false);
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // With the bar permanently shown, its height can be a constant part of the sum in fitHeight(),
    // whether or not the columns overflow.
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_view->verticalHeader()->hide();
    // Fixed rows keep the exact height that fitHeight() multiplies by; rows sized to their
    // contents would break that sum.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(kRowHeight);
    m_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Fills the space to the right of the columns when the view is wider than their sum, so the
    // last column can end up wider than fitColumns() asked for.
    m_view->horizontalHeader()->setStretchLastSection(true);
    m_view->horizontalHeader()->setFixedHeight(kHeaderHeight);
    m_view->setMinimumWidth(0);
    // Mouse, touch and pen drags move the table as well as the scroll bar does.
    QScroller::grabGesture(m_view->viewport(), QScroller::LeftMouseButtonGesture);
    // scrollerProperties() returns a copy, so the changed set has to be handed back to the
    // scroller. With overshoot off, a drag stops at the table's edge instead of pulling the
    // content past it.
    QScrollerProperties scrollerProperties = QScroller::scroller(m_view->viewport())->scrollerProperties();
    scrollerProperties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
                                       QScrollerProperties::OvershootAlwaysOff);
    scrollerProperties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
                                       QScrollerProperties::OvershootAlwaysOff);
    QScroller::scroller(m_view->viewport())->setScrollerProperties(scrollerProperties);
    m_body->addWidget(m_view);
    layout->addWidget(m_body);

    // Animating the scroll bar's value moves the view too, since the view follows its scroll bar.
    m_scrollAnimation = new QPropertyAnimation(m_view->horizontalScrollBar(), "value", this);
    m_scrollAnimation->setDuration(kScrollMs);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);

    connect(m_leftButton, &QToolButton::clicked, this, [this] { scrollHorizontal(-kScrollStep); });
    connect(m_rightButton, &QToolButton::clicked, this, [this] { scrollHorizontal(kScrollStep); });

    // Colours come after all children are built, as applyColors() dereferences them. The empty
    // table comes last and fills in the title, the badge and the height.
    applyColors();
    onThemeChanged(this, [this] { applyColors(); });
    setTableData(TableData{}, 0);
}

DataTablePreviewWidget::DataTablePreviewWidget(TableData tableData, int maxRows, std::optional<QString> title,
                                               QWidget* parent)
    : DataTablePreviewWidget(parent)
{
    // The delegated constructor has already set up the empty state, which this call replaces.
    setTableData(std::move(tableData), maxRows, std::move(title));
}

void DataTablePreviewWidget::setTableData(TableData tableData, int maxRows, std::optional<QString> title)
{
    // A running scroll would go on writing its own values and undo the reset to 0 below.
    m_scrollAnimation->stop();
    m_maxRows = maxRows;
    m_title = std::move(title);
    m_model->setTable(std::move(tableData), maxRows);
    // The argument has been moved from, so everything below reads the model's table.
    const TableData& table = m_model->table();

    // A given title wins even when it is an empty string; the table's name is used just when no
    // title was passed.
    m_titleLabel->setFullText(m_title ? *m_title : QStringLiteral("Pratinjau Data: ") + table.name);
    // With 50 rows shown out of 120 and 6 columns this reads "50/120 baris • 6 kolom".
    m_badge->setText(QString::number(m_model->shownRows()) + u'/' + QString::number(table.rows.size())
                     + QStringLiteral(" baris \u2022 ") + QString::number(table.headers.size())
                     + QStringLiteral(" kolom"));
    // A table with rows but no headers has no columns to show.
    const bool empty = table.headers.isEmpty();
    // The cast gives both branches a common pointer type. The page has to be chosen before
    // fitHeight(), which asks which one is current. A table with headers but no rows still shows
    // its headings.
    m_body->setCurrentWidget(empty ? static_cast<QWidget*>(m_emptyLabel) : m_view);
    m_view->horizontalScrollBar()->setValue(0);
    m_view->verticalScrollBar()->setValue(0);
    if (!empty)
        fitColumns();
    fitHeight();
}

const TableData& DataTablePreviewWidget::tableData() const
{
    return m_model->table();
}

QString DataTablePreviewWidget::titleText() const
{
    return m_titleLabel->fullText();
}

QString DataTablePreviewWidget::badgeText() const
{
    return m_badge->text();
}

bool DataTablePreviewWidget::isShowingEmptyText() const
{
    return m_body->currentWidget() == m_emptyLabel;
}

// Shared by both buttons, which pass the step with opposite signs.
void DataTablePreviewWidget::scrollHorizontal(int distance)
{
    if (isShowingEmptyText())
        return;
    QScrollBar* bar = m_view->horizontalScrollBar();
    // Counts from where the bar is now, not from the end of a running scroll: a second click at
    // 120 on the way to 300 aims for 420, not 600. The clamp stops at the edges, so -300 from 100
    // gives 0 when the minimum is 0.
    const int target = qBound(bar->minimum(), bar->value() + distance, bar->maximum());
    m_scrollAnimation->stop();
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(target);
    m_scrollAnimation->start();
}

// Gives each column the width of its widest measured text, within limits, then widens them all if
// the table would be too narrow. Needs the model to hold the new table already.
void DataTablePreviewWidget::fitColumns()
{
    const TableData& table = m_model->table();
    const QFontMetrics fm(m_view->font());
    QFont headingFont = m_view->font();
    headingFont.setBold(true);
    const QFontMetrics headingFm(headingFont);
    const int columns = int(table.headers.size());
    // Widths come from the heading and a sample of rows; measuring every row
    // of a large sheet would stall the first paint.
    const int sample = qMin(m_model->shownRows(), 50);
    QList<int> widths(columns);
    int total = 0;
    for (int column = 0; column < columns; ++column) {
        const QString label = m_model->headerData(column, Qt::Horizontal).toString();
        // Headings are measured in bold, the widest style the header uses. The extra 24 covers the
        // 20 pixels taken by the link icon and its gap, and is added for uncoloured columns too.
        int width = headingFm.horizontalAdvance(label) + 2 * kCellPadding + 24;
        for (int row = 0; row < sample; ++row)
            width = qMax(width, fm.horizontalAdvance(m_model->index(row, column).data().toString()) + 2 * kCellPadding);
        // One long value cannot push the other columns out of view, and a short one still leaves a
        // readable column; text beyond 300 is cut by the delegate.
        widths[column] = qBound(110, width, 300);
        total += widths[column];
    }
    // Shares the missing width equally, rounded up so the minimum is really reached: three columns
    // of 110 make 330, lack 170 and get 57 each, for 501 in total. The column check guards the
    // division.
    if (total < kMinTableWidth && columns > 0) {
        const int extra = (kMinTableWidth - total + columns - 1) / columns;
        for (int& width : widths)
            width += extra;
    }
    for (int column = 0; column < columns; ++column)
        m_view->setColumnWidth(column, widths[column]);
}

void DataTablePreviewWidget::setFillsHeight(bool fills)
{
    m_fillsHeight = fills;
    // The size policy and the limits set by fitHeight() work together: without the expanding
    // policy the layout would hold the card to its size hint.
    setSizePolicy(QSizePolicy::Expanding, fills ? QSizePolicy::Expanding : QSizePolicy::Maximum);
    fitHeight();
}

// Sets the height limits of the body from the current mode and page, so it has to run again after
// either changes.
void DataTablePreviewWidget::fitHeight()
{
    if (m_fillsHeight) {
        // setFixedHeight() below sets the minimum and the maximum alike, so both are replaced here
        // to release a height fixed earlier. The minimum keeps the heading and three rows, 148
        // pixels.
        m_body->setMinimumHeight(kHeaderHeight + 3 * kRowHeight);
        m_body->setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    if (isShowingEmptyText()) {
        m_body->setFixedHeight(m_emptyLabel->minimumHeight());
        return;
    }
    // Four rows give 40 + 144 plus the scroll bar and 2 spare pixels. Past 15 rows the height
    // stops growing and the view scrolls vertically.
    const int rows = qMin(m_model->shownRows(), kMaxVisibleRows);
    const int scrollBar = m_view->horizontalScrollBar()->sizeHint().height();
    m_body->setFixedHeight(kHeaderHeight + rows * kRowHeight + scrollBar + 2);
}

void DataTablePreviewWidget::applyColors()
{
    const PageColors c = pageColors();
    // Skips the work when the theme is unchanged. The first flag is needed because m_darkApplied
    // starts as false, which would pass for an already applied light theme.
    if (m_colorsApplied && m_darkApplied == c.dark)
        return;
    m_colorsApplied = true;
    m_darkApplied = c.dark;
    m_model->setDark(c.dark);
    static_cast<PreviewHeaderView*>(m_view->horizontalHeader())->setColors(c);
    static_cast<PreviewCellDelegate*>(m_view->itemDelegate())->setColors(c);
    m_iconLabel->setPixmap(pageIconPixmap(PageIcon::Table, c.primary, 20, devicePixelRatioF()));
    m_leftButton->setIcon(pageIcon(PageIcon::ChevronLeft, c.text));
    m_rightButton->setIcon(pageIcon(PageIcon::ChevronRight, c.text));
    setStyleSheet(commonPageStyleSheet(c)
                  + QStringLiteral("QTableView{background:%1;border:none;border-top:1px solid %2;"
                                   "border-bottom-left-radius:12px;border-bottom-right-radius:12px;}")
                        .arg(css(c.card), css(c.cardBorder)));
    // The header repaints itself in setColors(), but the delegate does not, so the cells are
    // refreshed here.
    m_view->viewport()->update();
}

} // namespace vorda
