/*
 * Shows the certificate's elements as a layer list, with the last element of the state's list in
 * the top row. State flows one way: clicks, drops and button presses call the notifier, and its
 * stateChanged signal runs _render, which syncs the list items with the state. Items are cheap
 * placeholders holding an id; _showVisibleRows gives them row widgets as they come near the view,
 * and _updateRow paints each one. Scrolling and resizing also lead to _render, while a language or
 * theme change passes through _restyle first.
 */
#include "features/certificate/presentation/widgets/designer/certificate_layers_panel.h"

#include <algorithm>
#include <cstdlib>

#include <QDropEvent>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTimer>
#include <QScrollBar>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/localization/language_notifier.h"
#include "core/theme/app_theme.h"
#include "features/certificate/presentation/widgets/designer/certificate_panel_rules.h"
#include "features/certificate/presentation/widgets/designer/certificate_studio_icons.h"
#include "features/certificate/providers/certificate_provider.h"

namespace vorda {

namespace {

// The style sheets below repeat this colour as the literal #107C41, so a change here must be made
// there too.
const QColor kAccent(0x10, 0x7C, 0x41);
const QColor kAmber(0xE6, 0x9A, 0x00);

// HexArgb puts the alpha first (#AARRGGBB), a form that Qt style sheets accept.
QString rgba(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color.name(QColor::HexArgb);
}

// Setting a style sheet re-polishes the widget and its children even when the
// text is the same, which a render per drag step cannot afford.
void setSheet(QWidget* widget, const QString& sheet)
{
    if (widget->styleSheet() != sheet)
        widget->setStyleSheet(sheet);
}

// Qt's own move would shuffle the row widgets; the drop only reports where
// the row went and the state redraws the list.
class LayerList final : public QListWidget {
public:
    // Receives the dragged row and the gap it was dropped in, both in display order. Gaps run from
    // 0 (above the first row) to count() (below the last), counted while the dragged row is still
    // in place.
    std::function<void(int, int)> onDrop;
    std::function<void()> onResize;

    explicit LayerList(QWidget* parent)
        : QListWidget(parent)
    {
        setDragDropMode(QAbstractItemView::InternalMove);
        setAcceptDrops(true);
        viewport()->setAcceptDrops(true);
        setDefaultDropAction(Qt::MoveAction);
        setSelectionMode(QAbstractItemView::SingleSelection);
        // Scroll bar values are then pixels; _showVisibleRows divides them by the row height to
        // find the top row.
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setFrameShape(QFrame::NoFrame);
        setSpacing(1);
        // Every row has one height: the list lays out thousands without measuring each.
        setUniformItemSizes(true);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QListWidget::resizeEvent(event);
        if (onResize)
            onResize();
    }

    // The base handler is not called, so the items stay where they are until the state changes and
    // _render rebuilds them.
    void dropEvent(QDropEvent* event) override
    {
        const int old = currentRow();
        const QPoint at = event->position().toPoint();
        // A drop over no row counts as a drop at the end.
        int drop = count();
        if (QListWidgetItem* target = itemAt(at)) {
            const QRect r = visualItemRect(target);
            // The upper half of a row means the gap above it and the lower half the gap below:
            // over row 2, a drop gives 2 or 3.
            drop = row(target) + (at.y() >= r.center().y() ? 1 : 0);
        }
        // After a drag that ends as a MoveAction the view removes the dragged row itself;
        // reporting IgnoreAction keeps the row in the list.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        if (old >= 0 && onDrop)
            onDrop(old, drop);
    }
};

// A row that selects its element on a click outside its buttons.
class LayerRow final : public QFrame {
public:
    std::function<void()> onTap;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // The list must see the press too, to start a drag.
        event->ignore();
        // onTap runs inside this row's own event handler and may set off a render, which is why
        // _render discards rows with deleteLater and not delete.
        if (event->button() == Qt::LeftButton && onTap)
            onTap();
    }
};

} // namespace

CertificateLayersPanel::CertificateLayersPanel(ProviderScope& scope, QWidget* parent)
    : QWidget(parent)
    , m_scope(scope)
    , m_notifier(certificateProvider(scope))
{
    setObjectName(QStringLiteral("certificateLayersPanel"));
    // A plain QWidget subclass needs this to paint the background and border from its style sheet.
    setAttribute(Qt::WA_StyledBackground);
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    // The one pixel on the right keeps the children off the border drawn by the style sheet.
    column->setContentsMargins(0, 0, 1, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 10, 8, 10);
    row->setSpacing(8);
    m_icon = new QLabel(header);
    row->addWidget(m_icon);
    m_title = new QLabel(header);
    m_title->setObjectName(QStringLiteral("layersTitle"));
    QFont tf = m_title->font();
    tf.setPixelSize(13);
    tf.setWeight(QFont::Bold);
    m_title->setFont(tf);
    row->addWidget(m_title);
    row->addStretch(1);
    m_count = new QLabel(header);
    m_count->setObjectName(QStringLiteral("layersCount"));
    m_count->setAlignment(Qt::AlignCenter);
    row->addWidget(m_count);
    m_close = new QToolButton(header);
    m_close->setObjectName(QStringLiteral("closeLayersButton"));
    m_close->setToolTip(QStringLiteral("Tutup Panel Layer"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    connect(m_close, &QToolButton::clicked, this, [this] { m_notifier.toggleLayersPanel(); });
    row->addWidget(m_close);
    column->addWidget(header);
    auto* rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("layersRule"));
    rule->setFixedHeight(1);
    column->addWidget(rule);
    m_empty = new QLabel(QStringLiteral("Belum ada elemen di kanvas. Klik tombol di atas untuk menambahkan."), this);
    m_empty->setObjectName(QStringLiteral("layersEmptyHint"));
    m_empty->setWordWrap(true);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(20, 20, 20, 20);
    column->addWidget(m_empty, 1);
    auto* list = new LayerList(this);
    list->setObjectName(QStringLiteral("layersList"));
    list->onDrop = [this](int old, int drop) { _onRowDropped(old, drop); };
    m_list = list;
    column->addWidget(m_list, 1);

    // Connected before the first _render at the end of the constructor, which fills the panel from
    // the state as it already stands.
    connect(&m_notifier, &NotifierBase::stateChanged, this, &CertificateLayersPanel::_render);
    // Language and theme are not part of a row's remembered look, so these two go through
    // _restyle; a plain _render would skip rows that seem unchanged.
    connect(&languageProvider(m_scope), &NotifierBase::stateChanged, this, &CertificateLayersPanel::_restyle);
    connect(&AppTheme::notifier(), &ThemeSignals::themeChanged, this, &CertificateLayersPanel::_restyle);
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &CertificateLayersPanel::_onViewChanged);
    connect(m_list->verticalScrollBar(), &QScrollBar::rangeChanged, this, &CertificateLayersPanel::_onViewChanged);
    // A new width changes how much of each label fits, so a resize needs a render as much as a
    // scroll does.
    list->onResize = [this] { _onViewChanged(); };
    _render();
}

// Ids in display order, read from the items and not from the row widgets, so rows that have no
// widget yet are included.
QStringList CertificateLayersPanel::rowIds() const
{
    QStringList ids;
    for (int i = 0; i < m_list->count(); ++i)
        ids.append(m_list->item(i)->data(Qt::UserRole).toString());
    return ids;
}

// Display order is the reverse of the state's order: with 5 elements, display row 1 is
// elements[3]. The id is copied out before the notifier is asked to change the list it came from.
void CertificateLayersPanel::_onRowDropped(int oldDisplay, int dropPosition)
{
    const QList<CertificateElement>& elements = m_notifier.state().template_.elements;
    const int n = static_cast<int>(elements.size());
    if (oldDisplay < 0 || oldDisplay >= n)
        return;
    const QString id = elements[n - 1 - oldDisplay].id;
    m_notifier.reorderElement(id, certificate_panels::layerDropTarget(n, oldDisplay, dropPosition));
}

// Makes the widgets and connections only; icons, texts and colours come from _updateRow, which
// finds the children by the object names set here. The row has no parent until setItemWidget hands
// it to the list.
QWidget* CertificateLayersPanel::_buildRow(const QString& id)
{
    auto* row = new LayerRow;
    row->setObjectName(QStringLiteral("layerRow"));
    row->setProperty("elementId", id);
    row->onTap = [this, id] { m_notifier.selectElement(id); };
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(8, 4, 4, 4);
    layout->setSpacing(6);
    auto* icon = new QLabel(row);
    icon->setObjectName(QStringLiteral("layerIcon"));
    layout->addWidget(icon);
    auto* label = new QLabel(row);
    label->setObjectName(QStringLiteral("layerLabel"));
    // Element text may contain angle brackets; plain format keeps Qt from reading them as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    // With the Ignored policy this lets the label take just the width left over, so a long text
    // cannot widen the row; _updateRow cuts the text to fit.
    label->setMinimumWidth(1);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(label, 1);
    // Looks the element up at the moment of the click, because the state may have changed since
    // the row was built. If the id is gone, the click does nothing.
    const auto find = [this, id]() -> std::optional<CertificateElement> {
        for (const CertificateElement& e : m_notifier.state().template_.elements)
            if (e.id == id)
                return e;
        return std::nullopt;
    };
    auto* eye = new QToolButton(row);
    eye->setObjectName(QStringLiteral("visibilityButton"));
    eye->setAutoRaise(true);
    eye->setCursor(Qt::PointingHandCursor);
    connect(eye, &QToolButton::clicked, this, [this, find] {
        if (const auto e = find())
            m_notifier.updateElement(e->copyWith({.isVisible = !e->isVisible}));
    });
    layout->addWidget(eye);
    auto* lock = new QToolButton(row);
    lock->setObjectName(QStringLiteral("lockButton"));
    lock->setAutoRaise(true);
    lock->setCursor(Qt::PointingHandCursor);
    connect(lock, &QToolButton::clicked, this, [this, find] {
        if (const auto e = find())
            m_notifier.updateElement(e->copyWith({.isLocked = !e->isLocked}));
    });
    layout->addWidget(lock);
    return row;
}

// Compares everything the row's appearance depends on with what was last painted and returns early
// when nothing differs, which keeps repeated renders cheap. Anything new that affects the painting
// must be added to RowLook, or rows will go stale.
void CertificateLayersPanel::_updateRow(QWidget* row, const CertificateElement& e, bool selected)
{
    auto* label = row->findChild<QLabel*>(QStringLiteral("layerLabel"));
    const QString text = e.displayLabel().simplified();
    // The label width is included because the elided text depends on it, and m_generation stands
    // in for the language and theme.
    const RowLook look{selected, e.type, text, e.isVisible, e.isLocked, label->width(), m_generation};
    const auto known = m_looks.constFind(row);
    if (known != m_looks.constEnd() && *known == look)
        return;
    m_looks.insert(row, look);
    const CertificateElement* element = &e;
    const ColorScheme& c = AppTheme::colors();
    const bool english = languageProvider(m_scope).state().strings.language == AppLanguage::en;
    QColor iconColor = c.onSurface;
    iconColor.setAlphaF(0.7f);
    // The unselected row keeps a transparent border of the same width, so its content does not
    // shift when it is selected.
    row->setStyleSheet(selected ? QStringLiteral("QFrame#layerRow{background:%1;border:1px solid #107C41;border-radius:6px;}")
                                      .arg(rgba(kAccent, 0.12))
                                : QStringLiteral("QFrame#layerRow{background:transparent;border:1px solid transparent;"
                                                 "border-radius:6px;}"));
    row->findChild<QLabel*>(QStringLiteral("layerIcon"))
        ->setPixmap(studioPixmap(elementTypeIcon(element->type), selected ? kAccent : iconColor, 16));
    QFont f = label->font();
    f.setPixelSize(12);
    f.setWeight(selected ? QFont::Bold : QFont::Normal);
    label->setFont(f);
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(selected ? kAccent.name() : c.onSurface.name()));
    // The floor of 40 pixels leaves some text on a label that is still very narrow; the tooltip
    // carries the whole text.
    label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, std::max(40, label->width())));
    label->setToolTip(text);
    auto* eye = row->findChild<QToolButton*>(QStringLiteral("visibilityButton"));
    eye->setIcon(studioIcon(element->isVisible ? StudioIcon::eye : StudioIcon::eyeOff,
                            element->isVisible ? iconColor : QColor(0x9E, 0x9E, 0x9E)));
    eye->setToolTip(element->isVisible ? QStringLiteral("Sembunyikan") : QStringLiteral("Tampilkan"));
    auto* lock = row->findChild<QToolButton*>(QStringLiteral("lockButton"));
    lock->setIcon(studioIcon(element->isLocked ? StudioIcon::lockClosed : StudioIcon::lockOpen,
                             element->isLocked ? kAmber : iconColor));
    lock->setToolTip(element->isLocked ? (english ? QStringLiteral("Unlock Position") : QStringLiteral("Buka Kunci"))
                                       : (english ? QStringLiteral("Lock Position") : QStringLiteral("Kunci Posisi")));
}

void CertificateLayersPanel::_onViewChanged()
{
    // A scroll caused by the render's own selection is served by that render.
    if (!m_rendering)
        _render();
}

void CertificateLayersPanel::_restyle()
{
    // Makes every remembered look out of date at once. Rows away from the view are repainted
    // later, when a render reaches them.
    ++m_generation;
    _render();
}

// Relies on m_byId, so it must be called from _render while that map is filled.
void CertificateLayersPanel::_showVisibleRows()
{
    const int n = m_list->count();
    if (n == 0)
        return;
    const CertificateDesignerState& state = m_notifier.state();
    // The rows in view and a screenful either side, so scrolling finds them made.
    const int rowHeight = 34 + 2 * m_list->spacing();
    // At least one row high, so a viewport with no height yet still gets rows.
    const int viewHeight = std::max(m_list->viewport()->height(), rowHeight);
    // For example, a scroll value of 720 with 36-pixel rows gives top 20. A 360-pixel view gives
    // shown 11, so rows 20 to 31 count as in view and rows 9 to 42 are considered, as far as the
    // list reaches.
    const int top = std::max(0, m_list->verticalScrollBar()->value() / rowHeight);
    const int shown = viewHeight / rowHeight + 1;
    const int first = std::max(0, top - shown);
    const int last = std::min(n - 1, top + 2 * shown);
    // The rows in view are made first, the selected one and its neighbours
    // before the rest; those around the view a few per turn of the event loop.
    // A long list also spreads the rows in view over turns, so a jump to a far
    // row (a click on the canvas) never holds the window for a screenful.
    const bool inViewBudget = n > kRowsAtOnce && !m_fillingMargins;
    // The current row, pulled into the view when it lies outside; with no current row (-1) this is
    // top. The inner max keeps the upper bound from falling below top, which std::clamp requires.
    const int selected = std::clamp(m_list->currentRow(), top, std::max(top, std::min(n - 1, top + shown)));
    QList<int> order;
    order.reserve(last - first + 1);
    for (int i = first; i <= last; ++i)
        order.append(i);
    const auto inView = [&](int i) { return i >= top && i <= top + shown; };
    // Rows outside the view compare as equal, so the stable sort leaves them in list order after
    // those in view.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (inView(a) != inView(b))
            return inView(a);
        return inView(a) && std::abs(a - selected) < std::abs(b - selected);
    });
    QElapsedTimer spent;
    spent.start();
    bool rowsLeft = false;
    for (const int i : std::as_const(order)) {
        QListWidgetItem* item = m_list->item(i);
        const QString id = item->data(Qt::UserRole).toString();
        const CertificateElement* element = m_byId.value(id);
        if (!element)
            continue;
        const bool isSelected = state.selectedElementId && *state.selectedElementId == id;
        QWidget* row = m_list->itemWidget(item);
        if (!row) {
            // Applies only to rows without a widget. In view, a row waits when the list is long,
            // the turn's time is spent and it is not the selected one; outside the view, it waits
            // for the deferred pass and then for that pass's time limit. Existing rows are always
            // updated.
            const bool waits = inView(i) ? inViewBudget && !isSelected && spent.elapsed() >= kViewTurnMs
                                         : !m_fillingMargins || spent.elapsed() >= kMarginTurnMs;
            if (waits) {
                rowsLeft = true;
                continue;
            }
            row = _buildRow(id);
            m_list->setItemWidget(item, row);
        }
        _updateRow(row, *element, isSelected);
    }
    // One timer at a time, however many renders run before it fires.
    if (rowsLeft && !m_marginsPending) {
        m_marginsPending = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before _render so that this pass can schedule the next one if its time runs
            // out; the chain ends when no row is left waiting.
            m_marginsPending = false;
            m_fillingMargins = true;
            _render();
            m_fillingMargins = false;
        });
    }
}

void CertificateLayersPanel::_render()
{
    m_rendering = true;
    const auto done = qScopeGuard([this] { m_rendering = false; });
    const CertificateDesignerState& state = m_notifier.state();
    const AppStrings& s = languageProvider(m_scope).state().strings;
    const ColorScheme& c = AppTheme::colors();
    setSheet(this, QStringLiteral("QWidget#certificateLayersPanel{background:%1;border-right:1px solid %2;}"
                                 "QListWidget#layersList{background:transparent;}"
                                 "QListWidget#layersList::item{background:transparent;border:none;}"
                                 "QListWidget#layersList::item:selected{background:transparent;}"
                                 "QFrame#layersRule{background:%3;}"
                                 "QLabel#layersEmptyHint{color:%4;font-size:12px;}")
                      .arg(c.surface.name(), rgba(c.outline, 0.6), rgba(c.outline, 0.45), rgba(c.onSurface, 0.5)));
    m_icon->setPixmap(studioPixmap(StudioIcon::layers, kAccent, 18));
    m_title->setText(s.layers());
    const QList<CertificateElement>& elements = state.template_.elements;
    m_count->setText(QString::number(elements.size()));
    setSheet(m_count, QStringLiteral("color:#107C41;font-weight:bold;font-size:11px;background:%1;"
                                          "border-radius:9px;padding:1px 8px;")
                               .arg(rgba(kAccent, 0.1)));
    m_close->setIcon(studioIcon(StudioIcon::close, c.onSurface));
    m_empty->setVisible(elements.isEmpty());
    m_list->setVisible(!elements.isEmpty());

    // The map points into the state's own list, so it is valid for this render only and is emptied
    // again at the end.
    m_byId.clear();
    m_byId.reserve(elements.size());
    QStringList wanted;
    wanted.reserve(elements.size());
    for (qsizetype i = elements.size() - 1; i >= 0; --i) {
        wanted.append(elements[i].id);
        if (!m_byId.contains(elements[i].id))
            m_byId.insert(elements[i].id, &elements[i]); // the last of a repeated id, as before
    }
    if (wanted != rowIds()) {
        // Rows are keyed by id; only an order or membership change rebuilds them,
        // later so a button that caused it is not deleted under its own click.
        const int scroll = m_list->verticalScrollBar()->value();
        const QSignalBlocker quiet(m_list->verticalScrollBar());
        for (int i = 0; i < m_list->count(); ++i)
            if (QWidget* w = m_list->itemWidget(m_list->item(i))) {
                // deleteLater leaves the widget alive until control returns to the event loop, so
                // it is hidden at once.
                w->hide();
                w->deleteLater();
            }
        // Looks are keyed by row pointer; a new row at a freed address could otherwise pass for
        // one already painted.
        m_looks.clear();
        m_list->clear();
        for (const QString& id : wanted) {
            auto* item = new QListWidgetItem(m_list);
            item->setData(Qt::UserRole, id);
            // The height 34 is also written into rowHeight in _showVisibleRows; the two must agree
            // or the wrong rows get built.
            item->setSizeHint(QSize(kWidth - 8, 34));
        }
        // Clearing the list loses the scroll position; this puts it back as far as the bar's
        // current range allows.
        m_list->verticalScrollBar()->setValue(scroll);
    }
    if (state.selectedElementId) {
        const qsizetype index = wanted.indexOf(*state.selectedElementId);
        // Setting the current row can scroll to it, so it is skipped when already right; otherwise
        // each render would pull the user back from wherever they had scrolled.
        if (index >= 0 && m_list->currentRow() != int(index))
            m_list->setCurrentRow(int(index));
    }
    _showVisibleRows();
    m_byId.clear();
}

} // namespace vorda
