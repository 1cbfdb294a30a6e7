/*
 * Supplies the inputs of the property editors: a millimetre field with step arrows, a text field
 * with optional affixes, a round colour swatch, and a coroutine that asks for one file. In both
 * fields a user's edit goes out through the callback given at construction, and the stored value
 * comes back through setValue. While that callback runs, setValue just parks its argument; the
 * last one parked is applied when the callback returns. reset hands a field over to another
 * element by rewriting its text even where setValue would have kept it.
 */
#include "features/certificate/presentation/widgets/designer/certificate_property_fields.h"

#include <cmath>
#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/theme/app_theme.h"
#include "features/certificate/models/certificate_element.h"
#include "features/certificate/presentation/widgets/designer/certificate_panel_rules.h"

namespace vorda {

namespace {

// The 24 by 16 pixmap at ratio 2 is a canvas of 12 by 8 logical units, the icon size the arrow
// buttons ask for. The points run from x 3 to 9 and from y 2.5 to 5.5, which leaves room for the
// round pen caps.
QIcon chevron(bool up, const QColor& color)
{
    QPixmap pixmap(24, 16);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF pts[] = {{3, up ? 5.5 : 2.5}, {6, up ? 2.5 : 5.5}, {9, up ? 5.5 : 2.5}};
    p.drawPolyline(pts, 3);
    return QIcon(pixmap);
}

} // namespace

CertificateNumberField::CertificateNumberField(const QString& label, std::function<void(double)> onChanged,
                                               QWidget* parent)
    : QWidget(parent)
    , m_onChanged(std::move(onChanged))
{
    setObjectName(QStringLiteral("numberField_") + label);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(3);
    auto* caption = new QLabel(label, this);
    caption->setObjectName(QStringLiteral("numberLabel"));
    caption->setStyleSheet(QStringLiteral("font-size:11px;font-weight:600;"));
    caption->setFixedWidth(14);
    row->addWidget(caption);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("numberEdit"));
    m_edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_edit->setMinimumWidth(40);
    m_edit->setTextMargins(2, 0, 0, 0);
    row->addWidget(m_edit, 1);
    auto* unit = new QLabel(QStringLiteral("mm"), this);
    unit->setStyleSheet(QStringLiteral("font-size:10px;color:grey;"));
    row->addWidget(unit);
    auto* arrows = new QVBoxLayout;
    arrows->setSpacing(0);
    m_up = new QToolButton(this);
    m_up->setObjectName(QStringLiteral("numberUp"));
    m_down = new QToolButton(this);
    m_down->setObjectName(QStringLiteral("numberDown"));
    for (QToolButton* b : {m_up, m_down}) {
        b->setFixedSize(18, 13);
        b->setIconSize(QSize(12, 8));
        b->setIcon(chevron(b == m_up, QColor(0x80, 0x80, 0x80)));
        b->setStyleSheet(QStringLiteral("QToolButton{border:1px solid rgba(128,128,128,77);border-radius:3px;"
                                        "background:transparent;padding:0;}"));
        arrows->addWidget(b);
    }
    row->addLayout(arrows);
    // textEdited fires for typing but not for setText, so a value written by setValue is not sent
    // back as an edit.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { _submit(); });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] { _submit(); });
    // The step starts from m_value, which keeps its fraction, and not from the rounded number on
    // show.
    connect(m_up, &QToolButton::clicked, this, [this] { _notify(certificate_panels::arrowStep(m_value, true)); });
    connect(m_down, &QToolButton::clicked, this, [this] { _notify(certificate_panels::arrowStep(m_value, false)); });
}

// Typing and arrows both end here. m_value is not touched: it changes when the owner answers with
// setValue, so an edit the owner ignores leaves the next arrow step starting from the old value.
void CertificateNumberField::_notify(double value)
{
    m_notifying = true;
    m_onChanged(value);
    m_notifying = false;
    // The flag must be down before this point, or setValue would park the value again. The
    // exchange empties the slot, so an old value cannot be replayed after a later edit.
    if (const std::optional<double> last = std::exchange(m_deferred, std::nullopt))
        setValue(*last);
}

void CertificateNumberField::setValue(double value)
{
    if (m_notifying) {
        m_deferred = value;
        return;
    }
    m_value = value;
    // llround has no defined result for infinity or NaN, so those show as 0. With 12 on show, a
    // stored 12.4 still rounds to 12 and the typed text stays, while 12.6 rounds to 13 and
    // rewrites the field.
    const long long whole = std::isfinite(value) ? std::llround(value) : 0;
    // The field is new whenever the whole value changes; otherwise typing stays.
    if (!m_built || whole != m_shownWhole) {
        m_built = true;
        m_shownWhole = whole;
        m_edit->setText(QString::number(whole));
    }
}

void CertificateNumberField::_submit()
{
    // Text that does not parse is not reported; it stays in the field and m_value keeps its last
    // value.
    if (const std::optional<double> mm = certificate_panels::parseMillimetres(m_edit->text()))
        _notify(*mm);
}

CertificatePropertyTextField::CertificatePropertyTextField(const QString& key, int maxLines, bool trimmedStorage,
                                                           std::function<void(const QString&)> onChanged,
                                                           QWidget* parent)
    : QWidget(parent)
    , m_onChanged(std::move(onChanged))
    , m_trimmed(trimmedStorage)
{
    setObjectName(key);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_prefix = new QLabel(this);
    m_prefix->setObjectName(QStringLiteral("fieldPrefix"));
    m_prefix->hide();
    row->addWidget(m_prefix);
    // Exactly one of m_line and m_lines is created, and the other stays null. The remaining
    // methods pick their branch by testing m_line.
    if (maxLines <= 1) {
        m_line = new QLineEdit(this);
        m_line->setObjectName(QStringLiteral("propertyEdit"));
        connect(m_line, &QLineEdit::textEdited, this, [this](const QString& text) { _notify(text); });
        row->addWidget(m_line, 1);
    } else {
        m_lines = new QPlainTextEdit(this);
        m_lines->setObjectName(QStringLiteral("propertyEdit"));
        m_lines->setTabChangesFocus(true);
        const int lineHeight = m_lines->fontMetrics().lineSpacing();
        // The height is fixed from the font, with 14 px on top for frame and margins: three lines
        // of 16 px give 62.
        m_lines->setFixedHeight(lineHeight * maxLines + 14);
        // Unlike textEdited, textChanged also fires for setPlainText, so _replaceText raises
        // m_replacing to keep its own writes from reaching the callback.
        connect(m_lines, &QPlainTextEdit::textChanged, this, [this] {
            if (!m_replacing)
                _notify(m_lines->toPlainText());
        });
        row->addWidget(m_lines, 1);
    }
    m_suffix = new QLabel(this);
    m_suffix->setObjectName(QStringLiteral("fieldSuffix"));
    m_suffix->hide();
    row->addWidget(m_suffix);
}

void CertificatePropertyTextField::setAffixes(const QString& prefix, const QString& suffix)
{
    m_prefix->setText(prefix);
    m_prefix->setVisible(!prefix.isEmpty());
    m_suffix->setText(suffix);
    m_suffix->setVisible(!suffix.isEmpty());
}

void CertificatePropertyTextField::setHint(const QString& hint)
{
    if (m_line)
        m_line->setPlaceholderText(hint);
    else
        m_lines->setPlaceholderText(hint);
}

QString CertificatePropertyTextField::text() const
{
    return m_line ? m_line->text() : m_lines->toPlainText();
}

QWidget* CertificatePropertyTextField::editor() const
{
    return m_line ? static_cast<QWidget*>(m_line) : static_cast<QWidget*>(m_lines);
}

// Same protocol as the number field: calls to setValue made inside the callback are parked, and
// the last one is applied afterwards.
void CertificatePropertyTextField::_notify(const QString& text)
{
    m_notifying = true;
    m_onChanged(text);
    m_notifying = false;
    if (const std::optional<QString> last = std::exchange(m_deferred, std::nullopt))
        setValue(*last);
}

void CertificatePropertyTextField::setValue(const QString& value)
{
    if (m_notifying) {
        m_deferred = value;
        return;
    }
    const QString buffer = text();
    // With trimmed storage a buffer of "Ana " matches the stored "Ana" and is left alone;
    // rewriting it would remove the space before the next word could be typed.
    if (buffer == value || (m_trimmed && buffer.trimmed() == value))
        return;
    _replaceText(value);
}

// Puts a value into the buffer without echoing it back as the user's edit.
void CertificatePropertyTextField::_replaceText(const QString& value)
{
    m_replacing = true;
    if (m_line)
        m_line->setText(value);
    else
        m_lines->setPlainText(value);
    m_replacing = false;
}

void CertificateNumberField::reset(double value)
{
    // Clearing m_built makes setValue rewrite the text even if both elements round to the same
    // number, as when "20." was half typed and the next value is also 20.
    m_deferred.reset();
    m_built = false;
    setValue(value);
}

void CertificatePropertyTextField::reset(const QString& key, const QString& value)
{
    setObjectName(key);
    m_deferred.reset();
    // Written without the comparison in setValue, so trailing spaces typed for the former element
    // do not carry over.
    _replaceText(value);
}

CertificateColorSwatch::CertificateColorSwatch(const QString& colorHex, int diameter, QWidget* parent)
    : QAbstractButton(parent)
    , m_hex(colorHex)
    , m_diameter(diameter)
{
    setObjectName(QStringLiteral("swatch_") + colorHex);
    // The 6 extra pixels leave a 3 px margin on each side of the circle for the ring.
    setFixedSize(diameter + 6, diameter + 6);
    setCursor(Qt::PointingHandCursor);
    setToolTip(u'#' + colorHex);
}

void CertificateColorSwatch::setMarked(bool marked)
{
    if (marked == m_marked)
        return;
    m_marked = marked;
    update();
}

void CertificateColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(3, 3, m_diameter, m_diameter);
    p.setBrush(certificateColorFromHex(m_hex, Qt::black));
    if (m_marked) {
        p.setPen(QPen(QColor(0x10, 0x7C, 0x41), 2.5));
        // The marked ring reaches 0.5 + 1.25 = 1.75 px beyond the circle, still inside the 3 px
        // margin.
        p.drawEllipse(circle.adjusted(-0.5, -0.5, 0.5, 0.5));
    } else {
        // On a dark panel a dark swatch needs a light ring to be seen at all.
        const ColorScheme& c = AppTheme::colors();
        QColor ring = c.isDark ? c.onSurface : QColor(0x80, 0x80, 0x80);
        ring.setAlphaF(c.isDark ? 0.6f : 0.4f);
        p.setPen(QPen(ring, c.isDark ? 1.5 : 1));
        p.drawEllipse(circle);
    }
}

} // namespace vorda

#include "core/utils/file_dialogs.h"

namespace vorda {

// Title and filters are taken by value because the coroutine's frame must still own them while the
// dialog is open. The shared pointer likewise keeps the backend alive across the wait.
QCoro::Task<std::optional<QString>> pickStudioFile(QString title, QStringList nameFilters)
{
    std::shared_ptr<DialogBackend> backend = FileDialogs::dialogBackend();
    if (!backend)
        co_return std::nullopt;
    const QStringList files = co_await backend->openFiles(title, nameFilters);
    // An empty first path counts as cancelled, and further files in the list are ignored.
    if (files.isEmpty() || files.first().isEmpty())
        co_return std::nullopt;
    co_return files.first();
}

QStringList studioPictureFilters()
{
    return {QStringLiteral("Gambar (*.png *.PNG *.jpg *.JPG *.jpeg *.JPEG)")};
}

} // namespace vorda
