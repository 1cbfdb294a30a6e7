#include "features/email/widgets/html_email_renderer.h"

#include <stdexcept>

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "features/email/widgets/url_opener.h"

namespace vorda {

namespace {

using Opt = QRegularExpression::PatternOption;

const QRegularExpression& blockPattern()
{
    static const QRegularExpression re(
        QStringLiteral("(<(h[1-6]|table|ul|ol|div|p|blockquote|hr)([^>]*)>([\\s\\S]*?)<\\/\\2>|<hr\\s*\\/?>|"
                       "([^<\\n]+(?:\\n[^<\\n]+)*))"),
        Opt::CaseInsensitiveOption);
    return re;
}

const QRegularExpression& inlinePattern()
{
    static const QRegularExpression re(QStringLiteral("<(/?[a-zA-Z0-9]+)([^>]*)>|([^<]+)"));
    return re;
}

QString attributeValue(const QString& attributes, const QString& name)
{
    const QRegularExpression re(name + QStringLiteral("=[\"']([^\"']*)[\"']"), Opt::CaseInsensitiveOption);
    const auto m = re.match(attributes);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString replaceEntities(QString text)
{
    text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    return text;
}

QTextCharFormat charFormat(const EmailTextStyle& style)
{
    QTextCharFormat f;
    if (!style.fontFamily.isEmpty())
        f.setFontFamilies({style.fontFamily});
    f.setProperty(QTextFormat::FontPixelSize, std::max(1, qRound(style.fontSize)));
    f.setFontWeight(style.isBold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(style.isItalic);
    f.setFontUnderline(style.isUnderline);
    f.setFontStrikeOut(style.isStrikethrough);
    f.setForeground(style.color);
    return f;
}

QTextBlockFormat blockFormat(const EmailTextStyle& style, double topMargin = 0)
{
    QTextBlockFormat f;
    f.setLineHeight(style.lineHeight * 100.0, QTextBlockFormat::ProportionalHeight);
    f.setTopMargin(topMargin);
    f.setBottomMargin(6);
    return f;
}

void insertSpans(QTextCursor& cursor, const QList<HtmlEmailRenderer::InlineSpan>& spans)
{
    for (const auto& span : spans) {
        if (span.isLineBreak) {
            cursor.insertText(QString(QChar::LineSeparator));
            continue;
        }
        QTextCharFormat f = charFormat(span.style);
        if (span.href) {
            f.setAnchor(true);
            f.setAnchorHref(*span.href);
        }
        QString text = span.text;
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        cursor.insertText(text, f);
    }
}

} // namespace

HtmlEmailRenderer::HtmlEmailRenderer(QString html_, EmailTextStyle baseStyle_)
    : html(std::move(html_))
    , baseStyle(std::move(baseStyle_))
{
}

QList<HtmlEmailRenderer::HtmlBlock> HtmlEmailRenderer::_parseHtmlBlocks(const QString& input)
{
    QString text = input;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    QList<HtmlBlock> blocks;
    bool matchedAny = false;
    auto it = blockPattern().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        matchedAny = true;
        const QString run = m.captured(5);
        const QString tag = m.captured(2).toLower();
        if (m.capturedStart(5) >= 0) {
            if (!run.trimmed().isEmpty()) {
                blocks.append(HtmlBlock{.type = BlockType::paragraph, .text = run.trimmed()});
                continue;
            }
        }
        if (tag.isEmpty()) {
            if (m.captured(0).toLower().contains(QStringLiteral("<hr")))
                blocks.append(HtmlBlock{.type = BlockType::divider});
            continue;
        }
        const QString inner = m.captured(4);
        const QString attributes = m.captured(3);
        if (tag.startsWith(QLatin1Char('h'))) {
            bool ok = false;
            const int level = tag.mid(1).toInt(&ok);
            blocks.append(HtmlBlock{.type = BlockType::heading, .text = inner.trimmed(), .level = ok ? level : 2});
        } else if (tag == QLatin1String("ul") || tag == QLatin1String("ol")) {
            blocks.append(HtmlBlock{.type = tag == QLatin1String("ul") ? BlockType::unorderedList
                                                                        : BlockType::orderedList,
                                    .listItems = _parseListItems(inner)});
        } else if (tag == QLatin1String("table")) {
            const TableStructure table = _parseTableStructure(inner);
            blocks.append(HtmlBlock{.type = BlockType::table, .tableHeaders = table.headers, .tableRows = table.rows});
        } else if (tag == QLatin1String("div") || tag == QLatin1String("blockquote")) {
            auto background = _parseColorFromCss(attributes, QStringLiteral("background-color"));
            if (!background)
                background = _parseColorFromCss(attributes, QStringLiteral("background"));
            auto border = _parseColorFromCss(attributes, QStringLiteral("border-color"));
            if (!border)
                border = _parseColorFromCss(attributes, QStringLiteral("border"));
            blocks.append(HtmlBlock{.type = BlockType::calloutBox,
                                    .text = inner.trimmed(),
                                    .backgroundColor = background,
                                    .borderColor = border});
        } else {
            blocks.append(HtmlBlock{.type = BlockType::paragraph, .text = inner.trimmed()});
        }
    }

    if (!matchedAny) {
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                blocks.append(HtmlBlock{.type = BlockType::paragraph, .text = line});
        return blocks;
    }
    if (blocks.isEmpty() && !text.isEmpty())
        blocks.append(HtmlBlock{.type = BlockType::paragraph, .text = text});
    return blocks;
}

QStringList HtmlEmailRenderer::_parseListItems(const QString& innerHtml)
{
    static const QRegularExpression re(QStringLiteral("<li[^>]*>([\\s\\S]*?)<\\/li>"), Opt::CaseInsensitiveOption);
    QStringList items;
    auto it = re.globalMatch(innerHtml);
    while (it.hasNext()) {
        const QString item = it.next().captured(1).trimmed();
        if (!item.isEmpty())
            items.append(item);
    }
    return items;
}

HtmlEmailRenderer::TableStructure HtmlEmailRenderer::_parseTableStructure(const QString& innerHtml)
{
    static const QRegularExpression th(QStringLiteral("<th[^>]*>([\\s\\S]*?)<\\/th>"), Opt::CaseInsensitiveOption);
    static const QRegularExpression tr(QStringLiteral("<tr[^>]*>([\\s\\S]*?)<\\/tr>"), Opt::CaseInsensitiveOption);
    static const QRegularExpression td(QStringLiteral("<td[^>]*>([\\s\\S]*?)<\\/td>"), Opt::CaseInsensitiveOption);
    TableStructure table;
    auto headers = th.globalMatch(innerHtml);
    while (headers.hasNext())
        table.headers.append(headers.next().captured(1).trimmed());
    auto rows = tr.globalMatch(innerHtml);
    while (rows.hasNext()) {
        const QString rowHtml = rows.next().captured(1);
        QStringList cells;
        auto cellIt = td.globalMatch(rowHtml);
        while (cellIt.hasNext())
            cells.append(cellIt.next().captured(1).trimmed());
        if (!cells.isEmpty())
            table.rows.append(cells);
    }
    if (table.headers.isEmpty() && !table.rows.isEmpty())
        for (qsizetype i = 0; i < table.rows.first().size(); ++i)
            table.headers.append(QStringLiteral("Kolom ") + QString::number(i + 1));
    return table;
}

std::optional<QColor> HtmlEmailRenderer::_parseColorFromCss(const QString& style, const QString& property)
{
    const QRegularExpression re(QRegularExpression::escape(property) + QStringLiteral("\\s*:\\s*([^;]+)"),
                                Opt::CaseInsensitiveOption);
    const auto m = re.match(style);
    if (!m.hasMatch())
        return std::nullopt;
    // A block's attribute text still holds the closing quote of its style
    // attribute when the colour is the last property.
    QString value = m.captured(1).trimmed().toLower();
    while (value.endsWith(QLatin1Char('"')) || value.endsWith(QLatin1Char('\'')))
        value = value.chopped(1).trimmed();
    if (value.startsWith(QLatin1Char('#'))) {
        QString hex = value.mid(1);
        if (hex.size() == 3)
            hex = QString(hex[0]) + hex[0] + hex[1] + hex[1] + hex[2] + hex[2];
        else if (hex.size() != 6)
            return std::nullopt;
        bool ok = false;
        const uint rgb = hex.toUInt(&ok, 16);
        if (!ok)
            throw std::invalid_argument("colour is not hexadecimal");
        return QColor::fromRgb(0xFF000000u | rgb);
    }
    static const QList<std::pair<QString, QRgb>> named = {
        {QStringLiteral("red"), 0xF44336},    {QStringLiteral("green"), 0x4CAF50}, {QStringLiteral("blue"), 0x2196F3},
        {QStringLiteral("white"), 0xFFFFFF},  {QStringLiteral("black"), 0x000000}, {QStringLiteral("orange"), 0xFF9800},
        {QStringLiteral("teal"), 0x009688},   {QStringLiteral("grey"), 0x9E9E9E},  {QStringLiteral("gray"), 0x9E9E9E},
    };
    for (const auto& [name, rgb] : named)
        if (value == name)
            return QColor::fromRgb(0xFF000000u | rgb);
    return std::nullopt;
}

QString HtmlEmailRenderer::_stripHtmlTags(const QString& html)
{
    static const QRegularExpression re(QStringLiteral("<[^>]*>"));
    return QString(html).remove(re).trimmed();
}

QList<HtmlEmailRenderer::InlineSpan> HtmlEmailRenderer::_parseInlineSpans(const QString& html,
                                                                          const EmailTextStyle& style)
{
    static const QRegularExpression fontSizeRe(
        QStringLiteral("font-size\\s*:\\s*(\\d+(?:\\.\\d+)?)(px|pt|em|rem)?"), Opt::CaseInsensitiveOption);
    QList<InlineSpan> spans;
    if (html.isEmpty())
        return spans;
    QList<InlineStyleTag> stack;
    auto it = inlinePattern().globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.capturedStart(3) >= 0) {
            InlineSpan span{.style = style};
            for (const InlineStyleTag& tag : stack) {
                if (tag.isBold)
                    span.style.isBold = true;
                if (tag.isItalic)
                    span.style.isItalic = true;
                if (tag.isUnderline)
                    span.style.isUnderline = true;
                if (tag.isStrikethrough)
                    span.style.isStrikethrough = true;
                if (tag.color)
                    span.style.color = *tag.color;
                if (tag.fontSize)
                    span.style.fontSize = *tag.fontSize;
                if (tag.href) {
                    span.style.color = QColor(0x19, 0x76, 0xD2);
                    span.style.isUnderline = true;
                    span.href = tag.href;
                }
            }
            span.text = replaceEntities(m.captured(3));
            spans.append(span);
            continue;
        }
        const QString name = m.captured(1).toLower();
        if (name.startsWith(QLatin1Char('/'))) {
            const QString closing = name.mid(1);
            for (qsizetype i = stack.size() - 1; i >= 0; --i) {
                if (stack[i].tag == closing) {
                    stack.removeAt(i);
                    break;
                }
            }
            continue;
        }
        if (name == QLatin1String("br")) {
            spans.append(InlineSpan{.style = style, .isLineBreak = true});
            continue;
        }
        const QString attributes = m.captured(2);
        const QString styleText = attributeValue(attributes, QStringLiteral("style"));
        InlineStyleTag tag{.tag = name};
        tag.isBold = name == QLatin1String("b") || name == QLatin1String("strong");
        tag.isItalic = name == QLatin1String("i") || name == QLatin1String("em");
        tag.isUnderline = name == QLatin1String("u");
        tag.isStrikethrough = name == QLatin1String("s") || name == QLatin1String("strike") || name == QLatin1String("del");
        tag.color = _parseColorFromCss(styleText);
        if (const auto size = fontSizeRe.match(styleText); size.hasMatch())
            tag.fontSize = size.captured(1).toDouble();
        if (name == QLatin1String("a"))
            tag.href = attributeValue(attributes, QStringLiteral("href"));
        stack.append(tag);
    }
    return spans;
}

bool HtmlEmailRenderer::isOpenableLink(const QString& href)
{
    const QUrl url(href.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

void HtmlEmailRenderer::_buildBlockWidget(QTextCursor& cursor, const HtmlBlock& block, const EmailTextStyle& style,
                                          bool& first)
{
    const auto newBlock = [&](const QTextBlockFormat& format) {
        if (first)
            cursor.setBlockFormat(format);
        else
            cursor.insertBlock(format);
        first = false;
    };
    switch (block.type) {
    case BlockType::paragraph:
        newBlock(blockFormat(style));
        insertSpans(cursor, _parseInlineSpans(block.text, style));
        break;
    case BlockType::heading: {
        EmailTextStyle heading = style;
        heading.fontSize = block.level == 1 ? 22 : block.level == 2 ? 19 : block.level == 3 ? 16 : 14;
        heading.isBold = true;
        heading.lineHeight = 1.3;
        newBlock(blockFormat(heading, 8));
        insertSpans(cursor, _parseInlineSpans(block.text, heading));
        break;
    }
    case BlockType::unorderedList:
    case BlockType::orderedList: {
        EmailTextStyle marker = style;
        marker.isBold = true;
        QFont markerFont;
        if (!style.fontFamily.isEmpty())
            markerFont.setFamily(style.fontFamily);
        markerFont.setPixelSize(std::max(1, qRound(style.fontSize)));
        markerFont.setBold(true);
        const QFontMetricsF metrics(markerFont);
        int number = 1;
        for (const QString& item : block.listItems) {
            const QString prefix = block.type == BlockType::unorderedList
                ? QStringLiteral("•  ")
                : QString::number(number++) + QStringLiteral(".  ");
            QTextBlockFormat f = blockFormat(style);
            const double width = metrics.horizontalAdvance(prefix);
            f.setLeftMargin(12 + width);
            f.setTextIndent(-width);
            f.setBottomMargin(2);
            newBlock(f);
            cursor.insertText(prefix, charFormat(marker));
            insertSpans(cursor, _parseInlineSpans(item, style));
        }
        break;
    }
    case BlockType::table:
        if (block.tableRows.isEmpty())
            return;
        if (!first)
            cursor.insertBlock(blockFormat(style));
        first = false;
        _buildTableWidget(cursor, block, style);
        first = true; // the block after the table is empty and takes the next block
        break;
    case BlockType::divider: {
        QTextBlockFormat f = blockFormat(style, 6);
        f.setBottomMargin(8);
        f.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
        newBlock(f);
        break;
    }
    case BlockType::calloutBox: {
        if (!first)
            cursor.insertBlock(blockFormat(style));
        first = false;
        QColor background = block.backgroundColor.value_or(QColor(0x21, 0x96, 0xF3));
        QColor border = block.borderColor.value_or(QColor(0x21, 0x96, 0xF3));
        if (!block.backgroundColor)
            background.setAlphaF(0.08f);
        if (!block.borderColor)
            border.setAlphaF(0.30f);
        QTextFrameFormat frame;
        frame.setBackground(background);
        frame.setBorder(1.2);
        frame.setBorderBrush(border);
        frame.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        frame.setPadding(10);
        frame.setMargin(4);
        cursor.insertFrame(frame);
        cursor.setBlockFormat(blockFormat(style));
        insertSpans(cursor, _parseInlineSpans(block.text, style));
        cursor.movePosition(QTextCursor::End);
        first = true;
        break;
    }
    }
}

void HtmlEmailRenderer::_buildTableWidget(QTextCursor& cursor, const HtmlBlock& block, const EmailTextStyle& style)
{
    const int columns = int(std::max<qsizetype>(1, block.tableHeaders.size()));
    const int rows = int(block.tableRows.size()) + 1;
    QTextTableFormat format;
    format.setBorder(1);
    format.setBorderBrush(QColor(0xBD, 0xBD, 0xBD));
    format.setBorderCollapse(true);
    format.setCellPadding(6);
    format.setCellSpacing(0);
    QTextTable* table = cursor.insertTable(rows, columns, format);
    EmailTextStyle cellStyle = style;
    cellStyle.fontSize = 12;
    EmailTextStyle headerStyle = cellStyle;
    headerStyle.isBold = true;
    QColor heading = QColor(0x9E, 0x9E, 0x9E);
    heading.setAlphaF(0.15f);
    for (int c = 0; c < columns && c < block.tableHeaders.size(); ++c) {
        QTextTableCell cell = table->cellAt(0, c);
        QTextCharFormat cellFormat = cell.format();
        cellFormat.setBackground(heading);
        cell.setFormat(cellFormat);
        QTextCursor at = cell.firstCursorPosition();
        at.insertText(_stripHtmlTags(block.tableHeaders[c]), charFormat(headerStyle));
    }
    for (int r = 0; r < block.tableRows.size(); ++r) {
        const QStringList& cells = block.tableRows[r];
        for (int c = 0; c < columns && c < cells.size(); ++c) {
            QTextCursor at = table->cellAt(r + 1, c).firstCursorPosition();
            insertSpans(at, _parseInlineSpans(cells[c], cellStyle));
        }
    }
    cursor.movePosition(QTextCursor::End);
}

void HtmlEmailRenderer::renderInto(QTextDocument* document) const
{
    document->clear();
    document->setDocumentMargin(0);
    if (html.trimmed().isEmpty())
        return;
    try {
        const QList<HtmlBlock> blocks = _parseHtmlBlocks(html);
        QTextCursor cursor(document);
        bool first = true;
        for (const HtmlBlock& block : blocks)
            _buildBlockWidget(cursor, block, baseStyle, first);
    } catch (const std::exception&) {
        document->clear();
        QTextCursor out(document);
        out.setBlockFormat(blockFormat(baseStyle));
        QString plain = html;
        plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        out.insertText(plain, charFormat(baseStyle));
    }
}

QWidget* HtmlEmailRenderer::build(QWidget* parent) const
{
    auto* view = new HtmlEmailView(parent);
    view->setBody(*this);
    return view;
}

HtmlEmailView::HtmlEmailView(QWidget* parent)
    : QTextEdit(parent)
{
    setObjectName(QStringLiteral("htmlEmailView"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
    viewport()->setMouseTracking(true);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { _fitHeight(); });
}

void HtmlEmailView::setBody(const HtmlEmailRenderer& renderer)
{
    renderer.renderInto(document());
    m_empty = document()->isEmpty();
    _fitHeight();
}

QSize HtmlEmailView::sizeHint() const
{
    if (m_empty)
        return {0, 0};
    return {QTextEdit::sizeHint().width(), int(std::ceil(document()->documentLayout()->documentSize().height())) + 6};
}

QSize HtmlEmailView::minimumSizeHint() const
{
    return m_empty ? QSize(0, 0) : QSize(40, sizeHint().height());
}

void HtmlEmailView::_fitHeight()
{
    const int height = m_empty ? 0
                               : int(std::ceil(document()->documentLayout()->documentSize().height())) + 2 * frameWidth()
            + contentsMargins().top() + contentsMargins().bottom() + 6;
    if (height != this->height())
        setFixedHeight(height);
}

void HtmlEmailView::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    _fitHeight();
}

void HtmlEmailView::mouseMoveEvent(QMouseEvent* event)
{
    QTextEdit::mouseMoveEvent(event);
    viewport()->setCursor(anchorAt(event->position().toPoint()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
}

void HtmlEmailView::mouseReleaseEvent(QMouseEvent* event)
{
    const QString href = anchorAt(event->position().toPoint());
    const bool selecting = textCursor().hasSelection();
    QTextEdit::mouseReleaseEvent(event);
    if (href.isEmpty() || selecting || event->button() != Qt::LeftButton)
        return;
    emit linkClicked(href);
    if (HtmlEmailRenderer::isOpenableLink(href))
        openUrlInBrowser(QUrl(href.trimmed(), QUrl::StrictMode));
}

} // namespace vorda
