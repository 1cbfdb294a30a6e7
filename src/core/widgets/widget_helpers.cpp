/*
 * Small helpers shared by widgets: reading and fading table colours, formatting durations,
 * filtering dropped files, escaping tooltips and scrolling a widget into view. They keep no state
 * between calls. The scrolling helper is the one that finishes later, from the event loop, after
 * its caller has returned.
 */
#include "core/widgets/widget_helpers.h"

#include <QFileInfo>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QTextDocument>
#include <QTimer>

namespace vorda {

std::optional<QColor> parseTableColor(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    const QString digits = QStringLiteral("FF") + text;
    // Sixteen hexadecimal digits fill the 64-bit value, so the text itself may have at most 14.
    if (digits.size() > 16)
        return std::nullopt;
    quint64 value = 0;
    for (QChar c : digits) {
        const int digit = (c >= u'0' && c <= u'9') ? c.unicode() - u'0'
            : (c >= u'a' && c <= u'f')             ? c.unicode() - u'a' + 10
            : (c >= u'A' && c <= u'F')             ? c.unicode() - u'A' + 10
                                                   : -1;
        if (digit < 0)
            return std::nullopt;
        value = (value << 4) | quint64(digit);
    }
    // An eight-digit text keeps its own alpha: "80FF0000" becomes FF80FF0000, and the mask cuts
    // the added FF off again.
    return QColor::fromRgba(QRgb(value & 0xFFFFFFFFu));
}

QColor tableColorForTheme(QColor color, bool dark, double darkOpacity)
{
    // Scales the colour's own alpha instead of replacing it: alpha 0.5 with opacity 0.2 gives 0.1.
    if (dark)
        color.setAlphaF(float(color.alphaF() * darkOpacity));
    return color;
}

QString secondsText(std::chrono::microseconds duration)
{
    const auto wholeMs = std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
    return QString::number(double(wholeMs) / 1000.0, 'f', 2);
}

QString fileExtension(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    return name.mid(dot + 1).toLower();
}

QStringList acceptedDropPaths(const QList<QUrl>& urls, const QStringList& allowedExtensions)
{
    QStringList accepted;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        const QString ext = fileExtension(path);
        // The extension arrives lower-cased and the comparison is case-sensitive, so
        // `allowedExtensions` must be lower-case and without dots.
        if (!ext.isEmpty() && allowedExtensions.contains(ext))
            accepted.append(path);
    }
    return accepted;
}

} // namespace vorda

namespace vorda {

QString plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace vorda

namespace vorda {

void revealInScrollArea(QWidget* widget)
{
    QScrollArea* area = nullptr;
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up && !area; up = up->parentWidget())
        area = qobject_cast<QScrollArea*>(up);
    if (!area)
        return;
    // With `widget` as the context, the call is dropped if the widget is destroyed first. The area
    // can go separately, hence its own guarded pointer.
    QTimer::singleShot(0, widget, [widget, area = QPointer<QScrollArea>(area)] {
        if (!area || !area->widget() || !widget->isVisible())
            return;
        // Applies a layout still pending, so the scroll below uses the widget's final position.
        if (QLayout* layout = area->widget()->layout())
            layout->activate();
        area->ensureWidgetVisible(widget, 0, 16);
    });
}

} // namespace vorda
