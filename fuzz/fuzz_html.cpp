// libFuzzer target for the HTML e-mail renderer: parsing and filling a
// document must end, without a fault, for any body.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include <QGuiApplication>
#include <QTextDocument>

#include "features/email/widgets/html_email_renderer.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Laying out text needs the font database of a GUI application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString html = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const vorda::HtmlEmailRenderer renderer(html, vorda::EmailTextStyle{});
    QTextDocument document;
    renderer.renderInto(&document);
    // The span parser raises for a colour that is not hex, by its contract;
    // renderInto turns that into the plain text fallback.
    try {
        (void)vorda::HtmlEmailRenderer::_parseInlineSpans(html, vorda::EmailTextStyle{});
    } catch (const std::invalid_argument&) {
    }
    return 0;
}
