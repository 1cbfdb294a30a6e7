/*
 * Draws the icon set at run time from SVG text held in the code. A per-icon body is wrapped in a
 * shared 24 by 24 frame that sets stroke and width, so the bodies carry only shapes. The stroke
 * stays a placeholder until a pixmap is made, when the wanted colour replaces it. Icons are built
 * from two such pixmaps.
 */
#include "core/theme/app_icons.h"

#include <QPainter>
#include <QSvgRenderer>

namespace vorda {

namespace {

const char* body(AppIcon icon)
{
    // Without a default case, compilers that check enum switches can point out an enumerator that
    // has no drawing.
    switch (icon) {
    case AppIcon::files:
        return R"(<path d="M3 7.5A2.5 2.5 0 0 1 5.5 5H9l2 2h7.5A2.5 2.5 0 0 1 21 9.5v7a2.5 2.5 0 0 1-2.5 2.5h-13A2.5 2.5 0 0 1 3 16.5z"/><path d="M3 10h18"/>)";
    case AppIcon::merge:
        return R"(<path d="M6 3v5a6 6 0 0 0 6 6v7"/><path d="M18 3v5a6 6 0 0 1-6 6"/><path d="m9 18 3 3 3-3"/>)";
    case AppIcon::split:
        return R"(<path d="M12 3v6a6 6 0 0 1-6 6v6"/><path d="M12 9a6 6 0 0 0 6 6v6"/><path d="m3 18 3 3 3-3"/><path d="m15 18 3 3 3-3"/>)";
    case AppIcon::certificate:
        return R"(<rect x="3" y="4" width="18" height="13" rx="2"/><path d="M7 8.5h10M7 12h5"/><circle cx="16.5" cy="15.5" r="2.5"/><path d="m15 17.8-.6 3.7 2.1-1 2.1 1-.6-3.7"/>)";
    case AppIcon::email:
        return R"(<rect x="3" y="5" width="18" height="14" rx="2.5"/><path d="m3.5 7 8.5 6 8.5-6"/>)";
    case AppIcon::history:
        return R"(<path d="M3.5 12a8.5 8.5 0 1 0 2.6-6.1L3.5 8.5"/><path d="M3.5 3.5v5h5"/><path d="M12 7.5V12l3 2"/>)";
    case AppIcon::menu:
        return R"(<path d="M4 6.5h16M4 12h16M4 17.5h16"/>)";
    case AppIcon::collapse:
        return R"(<path d="m11 17-5-5 5-5"/><path d="m18 17-5-5 5-5"/>)";
    case AppIcon::info:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M12 16.5v-5"/><path d="M12 7.6v.1"/>)";
    case AppIcon::language:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M3 12h18"/><path d="M12 3a13.5 13.5 0 0 1 0 18"/><path d="M12 3a13.5 13.5 0 0 0 0 18"/>)";
    case AppIcon::sun:
        return R"(<circle cx="12" cy="12" r="4"/><path d="M12 2.5v2M12 19.5v2M4.6 4.6 6 6M18 18l1.4 1.4M2.5 12h2M19.5 12h2M4.6 19.4 6 18M18 6l1.4-1.4"/>)";
    case AppIcon::moon:
        return R"(<path d="M20.5 13.2A8.5 8.5 0 1 1 10.8 3.5a6.6 6.6 0 0 0 9.7 9.7z"/>)";
    case AppIcon::table:
        return R"(<rect x="3.5" y="3.5" width="17" height="17" rx="2.5"/><path d="M3.5 9.5h17M3.5 15h17M9.5 3.5v17"/>)";
    case AppIcon::chevronDown:
        return R"(<path d="m6 9 6 6 6-6"/>)";
    }
    // Reached only by a value outside the enumerators; the result is then a valid SVG with nothing
    // in it.
    return "";
}

} // namespace

QString AppIcons::svg(AppIcon icon)
{
    return QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" )"
                          R"(stroke="currentColor" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round">)")
        + QString::fromLatin1(body(icon)) + QStringLiteral("</svg>");
}

QPixmap AppIcons::pixmap(AppIcon icon, const QColor& color, int size, qreal devicePixelRatio)
{
    QString text = svg(icon);
    // The SVG gets the colour without its alpha; the painter's opacity below puts the alpha back.
    text.replace(QStringLiteral("currentColor"), color.name(QColor::HexRgb));
    QSvgRenderer renderer(text.toUtf8());
    // Size 20 at ratio 2.0 gives a 40 by 40 pixel image.
    const int pixels = qRound(size * devicePixelRatio);
    QPixmap pm(pixels, pixels);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(color.alphaF());
        renderer.render(&p);
    }
    // Set after painting, so the renderer fills the full pixel area in device pixels.
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

QIcon AppIcons::icon(AppIcon icon, const QColor& color, int size)
{
    QIcon result;
    // Both pixmaps have the same logical size, 20 and 40 pixels wide for size 20, so QIcon can
    // choose by screen density.
    result.addPixmap(pixmap(icon, color, size, 1.0));
    result.addPixmap(pixmap(icon, color, size, 2.0));
    return result;
}

} // namespace vorda
