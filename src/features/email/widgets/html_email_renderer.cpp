/*
 * Draws an HTML mail body as rich text inside a read-only view that is as tall as its content.
 * renderInto has _parseHtmlBlocks cut the body into a flat list of blocks, then _buildBlockWidget
 * writes them one after another through a single cursor, with _parseInlineSpans resolving the
 * markup inside each text. Limits and bad colours are raised as exceptions in any of these steps
 * and end in renderInto, which starts over with the body as plain text. HtmlEmailView owns the
 * display side: it refits its height when the layout or width changes and handles clicks on links.
 */
#include "features/email/widgets/html_email_renderer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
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

// Finds the next `ch` at or after a position; repeated asks from rising
// positions cost one pass over the text in all.
class NextFinder {
public:
    // Keeps a reference, so the text must outlive the finder and must not change while it is in
    // use.
    NextFinder(const QString& text, QChar ch)
        : m_text(text)
        , m_ch(ch)
    {
    }
    qsizetype find(qsizetype from)
    {
        // The last answer holds for any start between the last search and the hit, and a miss
        // holds for all later starts. In "a>b>", find(0) gives 1, find(1) reuses it, and find(2)
        // searches again and gives 3.
        if (m_from >= 0 && from >= m_from && (m_at < 0 || from <= m_at))
            return m_at;
        m_from = from;
        m_at = m_text.indexOf(m_ch, from);
        return m_at;
    }

private:
    const QString& m_text;
    QChar m_ch;
    qsizetype m_from = -1;
    qsizetype m_at = -1;
};

// Limited to ASCII on purpose of the tag rule [a-zA-Z0-9]; QChar's own letter test would also take
// accented letters.
bool isAsciiAlnum(QChar ch)
{
    const char16_t u = ch.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
}

// Tests a prefix only and does not look at what follows the word, so "p" also matches at "pre".
// Callers then depend on finding a closing tag of the exact name.
bool matchesAt(const QString& text, qsizetype at, QLatin1String word)
{
    return at + word.size() <= text.size()
        && QStringView(text).mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// The contents of every `<name...>…</name>`, leftmost first, the nearest
// closing tag ending each (the rule of "<name[^>]*>([\s\S]*?)</name>"),
// found in one forward pass.
QStringList elementContents(const QString& html, QLatin1String name)
{
    QStringList out;
    const QString open = QStringLiteral("<") + name;
    const QString close = QStringLiteral("</") + name + QStringLiteral(">");
    qsizetype i = 0;
    while (true) {
        const qsizetype at = html.indexOf(open, i, Qt::CaseInsensitive);
        if (at < 0)
            break;
        const qsizetype gt = html.indexOf(QLatin1Char('>'), at + open.size());
        if (gt < 0)
            break;
        const qsizetype end = html.indexOf(close, gt + 1, Qt::CaseInsensitive);
        if (end < 0)
            break; // no later opening can close either
        out.append(html.mid(gt + 1, end - gt - 1));
        // Continues behind the closing tag, so an element opened inside another of the same name
        // is not listed by itself but stays in the outer one's text.
        i = end + close.size();
    }
    return out;
}

// The patterns are compiled once and returned by reference. Any name other than "href" gets the
// style pattern, so a further attribute needs a pattern of its own here. A value ends at the first
// quote of either kind.
const QRegularExpression& attributePattern(const QString& name)
{
    static const QRegularExpression style(QStringLiteral("style=[\"']([^\"']*)[\"']"), Opt::CaseInsensitiveOption);
    static const QRegularExpression href(QStringLiteral("href=[\"']([^\"']*)[\"']"), Opt::CaseInsensitiveOption);
    return name == QLatin1String("href") ? href : style;
}

// A missing attribute and an empty one both come back as an empty string.
QString attributeValue(const QString& attributes, const QString& name)
{
    const auto m = attributePattern(name).match(attributes);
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

// Pixel sizes from outside text are held to what a screen can show before
// they are rounded to an int.
int pixelSize(double size)
{
    // The clamp must come before qRound, because a double outside the range of int has no defined
    // conversion. 1000 becomes 400, 0 becomes 1, and infinity or NaN also becomes 1.
    return qRound(std::clamp(std::isfinite(size) ? size : 1.0, 1.0, 400.0));
}

QTextCharFormat charFormat(const EmailTextStyle& style)
{
    QTextCharFormat f;
    if (!style.fontFamily.isEmpty())
        f.setFontFamilies({style.fontFamily});
    // Set as a raw property because QTextCharFormat has a setter for point sizes but none for
    // pixels.
    f.setProperty(QTextFormat::FontPixelSize, pixelSize(style.fontSize));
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
    // Proportional height is a percentage: a line height of 1.3 becomes 130.
    f.setLineHeight(style.lineHeight * 100.0, QTextBlockFormat::ProportionalHeight);
    f.setTopMargin(topMargin);
    f.setBottomMargin(6);
    return f;
}

void insertSpans(QTextCursor& cursor, const QList<HtmlEmailRenderer::InlineSpan>& spans)
{
    for (const auto& span : spans) {
        if (span.isLineBreak) {
            // A line separator breaks the line within the block. A plain newline would make
            // insertText start a new block, adding paragraph margins and ending a list item's
            // hanging indent.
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

// Returns the blocks in document order without nesting: a container keeps its inner markup as text
// for the inline parser. Throws when the body goes over one of the limits.
QList<HtmlEmailRenderer::HtmlBlock> HtmlEmailRenderer::_parseHtmlBlocks(const QString& input)
{
    QString text = input;
    // The pair is replaced first. Otherwise "a\r\nb" would turn into two newlines, which the scan
    // below takes as a blank line and splits into two paragraphs.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    QList<HtmlBlock> blocks;
    bool matchedAny = false;
    // These totals run over the whole body, so many small tables or lists are limited like one
    // large one.
    qsizetype tableCells = 0;
    qsizetype listItems = 0;
    // The rule of "(<(h[1-6]|table|ul|ol|div|p|blockquote|hr)([^>]*)>([\s\S]*?)</\2>|<hr\s*/?>|
    // ([^<\n]+(?:\n[^<\n]+)*))", case-insensitive, scanned in one pass: the
    // nearest closing tag of each name is looked up in lists made up front.
    static const QLatin1String names[] = {QLatin1String("table"), QLatin1String("ul"), QLatin1String("ol"),
                                          QLatin1String("div"), QLatin1String("p"), QLatin1String("blockquote"),
                                          QLatin1String("hr")};
    // Maps a lower-cased tag name to the positions of its closing tags, in rising order. Names are
    // read up to 12 characters, enough for "blockquote", the longest one looked up, and the ">"
    // must follow at once.
    QHash<QString, QList<qsizetype>> closings;
    for (qsizetype at = text.indexOf(QStringLiteral("</")); at >= 0; at = text.indexOf(QStringLiteral("</"), at + 2)) {
        qsizetype j = at + 2;
        while (j < text.size() && j - at < 14 && isAsciiAlnum(text[j]))
            ++j;
        if (j < text.size() && text[j] == QLatin1Char('>') && j > at + 2)
            closings[text.mid(at + 2, j - at - 2).toLower()].append(at);
    }
    QHash<QString, qsizetype> closingCursor;
    const auto nearestClosing = [&](const QString& name, qsizetype from) -> qsizetype {
        const auto found = closings.constFind(name);
        if (found == closings.constEnd())
            return -1;
        // Each name's cursor moves forward only, which keeps all lookups together to one pass over
        // its list. This is correct just because the scan asks from positions that never go back.
        qsizetype& cursor = closingCursor[name];
        while (cursor < found->size() && (*found)[cursor] < from)
            ++cursor;
        return cursor < found->size() ? (*found)[cursor] : -1;
    };
    NextFinder nextGt(text, QLatin1Char('>'));
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar ch = text[i];
        if (ch == QLatin1Char('<')) {
            QString tag;
            if (i + 2 < n && text[i + 1].toLower() == QLatin1Char('h') && text[i + 2] >= QLatin1Char('1')
                && text[i + 2] <= QLatin1Char('6'))
                tag = text.mid(i + 1, 2).toLower();
            else
                for (const QLatin1String name : names)
                    if (matchesAt(text, i + 1, name)) {
                        tag = name;
                        break;
                    }
            if (!tag.isEmpty()) {
                const qsizetype gt = nextGt.find(i + 1 + tag.size());
                // Without a ">" or a later closing tag the opening is not taken as an element.
                // Control falls through to the test for a lone hr, the usual form of that tag.
                const qsizetype close = gt < 0 ? -1 : nearestClosing(tag, gt + 1);
                if (close >= 0) {
                    matchedAny = true;
                    const QString attributes = text.mid(i + 1 + tag.size(), gt - i - 1 - tag.size());
                    const QString inner = text.mid(gt + 1, close - gt - 1);
                    // Skips the name and the three characters "</" and ">" around it: for p that
                    // is 1 + 3 = 4.
                    i = close + tag.size() + 3;
                    if (blocks.size() > maxBlocks)
                        throw std::length_error("too many blocks for the preview");
                    if (tag.startsWith(QLatin1Char('h'))) {
                        bool ok = false;
                        // An hr that has a closing tag comes here as well, since its name starts
                        // with h. Its "r" is not a number, so it takes level 2.
                        const int level = tag.mid(1).toInt(&ok);
                        blocks.append(HtmlBlock{.type = BlockType::heading, .text = inner.trimmed(), .level = ok ? level : 2});
                    } else if (tag == QLatin1String("ul") || tag == QLatin1String("ol")) {
                        blocks.append(HtmlBlock{.type = tag == QLatin1String("ul") ? BlockType::unorderedList
                                                                                    : BlockType::orderedList,
                                                .listItems = _parseListItems(inner)});
                        listItems += blocks.last().listItems.size();
                        if (listItems > maxBlocks)
                            throw std::length_error("too many list items for the preview");
                    } else if (tag == QLatin1String("table")) {
                        const TableStructure table = _parseTableStructure(inner);
                        tableCells += table.headers.size();
                        // A row counts at least as wide as the header, because the grid allots
                        // those cells even when they are empty. With 3 headers and rows of 2 and 5
                        // cells the total is 3 + 3 + 5 = 11.
                        for (const QStringList& row : table.rows)
                            tableCells += std::max<qsizetype>(row.size(), table.headers.size());
                        if (tableCells > maxTableCells)
                            throw std::length_error("table too large for the preview");
                        blocks.append(HtmlBlock{.type = BlockType::table, .tableHeaders = table.headers, .tableRows = table.rows});
                    } else if (tag == QLatin1String("div") || tag == QLatin1String("blockquote")) {
                        // The more exact property is tried first, then the shorthand. A shorthand
                        // gives a colour only when its whole value is one: "border: 1px solid red"
                        // gives none, and the box gets its default border.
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
                    continue;
                }
            }
            if (matchesAt(text, i + 1, QLatin1String("hr"))) {
                qsizetype j = i + 3;
                while (j < n && text[j].isSpace())
                    ++j;
                if (j < n && text[j] == QLatin1Char('/'))
                    ++j;
                if (j < n && text[j] == QLatin1Char('>')) {
                    matchedAny = true;
                    blocks.append(HtmlBlock{.type = BlockType::divider});
                    i = j + 1;
                    continue;
                }
            }
            ++i;
            continue;
        }
        if (ch == QLatin1Char('\n')) {
            ++i;
            continue;
        }
        // A text run goes on over a single newline but ends at a tag or a blank line. "a\nb\n\nc"
        // gives the run "a\nb", whose newline is later drawn as a line break, and then the run
        // "c".
        qsizetype j = i;
        while (true) {
            while (j < n && text[j] != QLatin1Char('<') && text[j] != QLatin1Char('\n'))
                ++j;
            if (j + 1 < n && text[j] == QLatin1Char('\n') && text[j + 1] != QLatin1Char('<')
                && text[j + 1] != QLatin1Char('\n')) {
                ++j;
                continue;
            }
            break;
        }
        // The run holds at least the character at i, so setting i to j always moves the scan on.
        matchedAny = true;
        if (blocks.size() > maxBlocks)
            throw std::length_error("too many blocks for the preview");
        const QString run = text.mid(i, j - i);
        if (!run.trimmed().isEmpty())
            blocks.append(HtmlBlock{.type = BlockType::paragraph, .text = run.trimmed()});
        i = j;
    }

    // Reached only for a body made of "<" and newlines, since any other character starts a run.
    if (!matchedAny) {
        for (const QString& line : text.split(QLatin1Char('\n')))
            if (!line.trimmed().isEmpty())
                blocks.append(HtmlBlock{.type = BlockType::paragraph, .text = line});
        return blocks;
    }
    // A run of blanks counts as a match but adds no block, so the list can still be empty here.
    if (blocks.isEmpty() && !text.isEmpty())
        blocks.append(HtmlBlock{.type = BlockType::paragraph, .text = text});
    return blocks;
}

QStringList HtmlEmailRenderer::_parseListItems(const QString& innerHtml)
{
    QStringList items;
    for (const QString& content : elementContents(innerHtml, QLatin1String("li"))) {
        const QString item = content.trimmed();
        // Empty items are dropped before numbering, so an ordered list shows no gaps.
        if (!item.isEmpty())
            items.append(item);
    }
    return items;
}

HtmlEmailRenderer::TableStructure HtmlEmailRenderer::_parseTableStructure(const QString& innerHtml)
{
    TableStructure table;
    // The prefix match also takes "thead" for an opening "th". In a thead with a row of cells A
    // and B, the first content is then the row and cell tags followed by A, and the second is B.
    // The count is right, and _buildTableWidget strips the leftover tags.
    for (const QString& header : elementContents(innerHtml, QLatin1String("th")))
        table.headers.append(header.trimmed());
    for (const QString& rowHtml : elementContents(innerHtml, QLatin1String("tr"))) {
        QStringList cells;
        for (const QString& cell : elementContents(rowHtml, QLatin1String("td")))
            cells.append(cell.trimmed());
        // A row that holds only header cells has no td and is left out, so it does not appear
        // twice.
        if (!cells.isEmpty())
            table.rows.append(cells);
    }
    // The number of headers sets the number of columns drawn, so a table without any is given
    // names by its first row: two cells make "Kolom 1" and "Kolom 2".
    if (table.headers.isEmpty() && !table.rows.isEmpty())
        for (qsizetype i = 0; i < table.rows.first().size(); ++i)
            table.headers.append(QStringLiteral("Kolom ") + QString::number(i + 1));
    return table;
}

std::optional<QColor> HtmlEmailRenderer::_parseColorFromCss(const QString& style, const QString& property)
{
    // Compiled once per property: a body can hold a style on every tag.
    thread_local QHash<QString, QRegularExpression> compiled;
    // The property name is escaped and its value runs up to the next semicolon. The first match in
    // the text counts.
    auto found = compiled.find(property);
    if (found == compiled.end())
        found = compiled.insert(property, QRegularExpression(QRegularExpression::escape(property)
                                                                  + QStringLiteral("\\s*:\\s*([^;]+)"),
                                                              Opt::CaseInsensitiveOption));
    const auto m = found->match(style);
    if (!m.hasMatch())
        return std::nullopt;
    // A block's attribute text still holds the closing quote of its style
    // attribute when the colour is the last property.
    QString value = m.captured(1).trimmed().toLower();
    while (value.endsWith(QLatin1Char('"')) || value.endsWith(QLatin1Char('\'')))
        value = value.chopped(1).trimmed();
    if (value.startsWith(QLatin1Char('#'))) {
        QString hex = value.mid(1);
        // The short form doubles each digit: "#abc" becomes "aabbcc". Any length other than 3 or 6
        // counts as no colour.
        if (hex.size() == 3)
            hex = QString(hex[0]) + hex[0] + hex[1] + hex[1] + hex[2] + hex[2];
        else if (hex.size() != 6)
            return std::nullopt;
        bool ok = false;
        const uint rgb = hex.toUInt(&ok, 16);
        // Unlike an unknown name, which just gives no colour, a value such as "#zzzzzz" ends the
        // parse, and renderInto shows the whole body as plain text.
        if (!ok)
            throw std::invalid_argument("colour is not hexadecimal");
        return QColor::fromRgb(0xFF000000u | rgb);
    }
    static const QList<std::pair<QString, QRgb>> named = {
        {QStringLiteral("red"), 0xF44336},    {QStringLiteral("green"), 0x4CAF50}, {QStringLiteral("blue"), 0x2196F3},
        {QStringLiteral("white"), 0xFFFFFF},  {QStringLiteral("black"), 0x000000}, {QStringLiteral("orange"), 0xFF9800},
        {QStringLiteral("teal"), 0x009688},   {QStringLiteral("grey"), 0x9E9E9E},  {QStringLiteral("gray"), 0x9E9E9E},
    };
    // Compares the whole lower-cased value, so a name followed by further words does not match.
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

// Keeps the open tags on a stack and gives each piece of text the base style with that stack
// applied, so the spans come out flat and need no nesting later. The stack starts empty for each
// call: a tag left open in one block does not affect the next.
QList<HtmlEmailRenderer::InlineSpan> HtmlEmailRenderer::_parseInlineSpans(const QString& html,
                                                                          const EmailTextStyle& style)
{
    static const QRegularExpression fontSizeRe(
        QStringLiteral("font-size\\s*:\\s*(\\d+(?:\\.\\d+)?)(px|pt|em|rem)?"), Opt::CaseInsensitiveOption);
    QList<InlineSpan> spans;
    if (html.isEmpty())
        return spans;
    QList<InlineStyleTag> stack;
    NextFinder nextGt(html, QLatin1Char('>'));
    const qsizetype n = html.size();
    // The rule of "<(/?[a-zA-Z0-9]+)([^>]*)>|([^<]+)", scanned in one pass.
    for (qsizetype i = 0; i < n;) {
        if (html[i] != QLatin1Char('<')) {
            qsizetype j = html.indexOf(QLatin1Char('<'), i);
            if (j < 0)
                j = n;
            InlineSpan span{.style = style};
            // Goes from the outermost tag inwards, so inner colours and sizes replace outer ones.
            // A link's blue is set after the same tag's own colour and therefore wins over it,
            // while a coloured tag inside the link wins over the blue.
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
            // Entities are decoded only after the text has been cut out, so a "<" that comes from
            // one is shown and never read as markup.
            span.text = replaceEntities(html.mid(i, j - i));
            spans.append(span);
            i = j;
            continue;
        }
        qsizetype nameEnd = i + 1;
        if (nameEnd < n && html[nameEnd] == QLatin1Char('/'))
            ++nameEnd;
        const qsizetype nameStart = nameEnd;
        while (nameEnd < n && isAsciiAlnum(html[nameEnd]))
            ++nameEnd;
        // Needs at least one letter or digit for a name. In "a < b" the "<" has none, so it is
        // dropped and " b" follows as text.
        const qsizetype gt = nameEnd > nameStart ? nextGt.find(nameEnd) : -1;
        if (gt < 0) {
            ++i; // a "<" that opens no tag is dropped
            continue;
        }
        const QString name = html.mid(i + 1, nameEnd - i - 1).toLower();
        const QString attributes = html.mid(nameEnd, gt - nameEnd);
        i = gt + 1;
        if (name.startsWith(QLatin1Char('/'))) {
            const QString closing = name.mid(1);
            // Removes the nearest open tag of that name, even from under others. After b and i are
            // opened and b is closed, the text that follows is still italic but no longer bold. A
            // closing tag without a partner changes nothing.
            for (qsizetype k = stack.size() - 1; k >= 0; --k) {
                if (stack[k].tag == closing) {
                    stack.removeAt(k);
                    break;
                }
            }
            continue;
        }
        // A line break has no content, so it is not put on the stack, where no closing tag would
        // remove it.
        if (name == QLatin1String("br")) {
            spans.append(InlineSpan{.style = style, .isLineBreak = true});
            continue;
        }
        // Each piece of text walks the whole stack, so the depth limit also bounds that work. Tags
        // that are never closed stay on the stack and count towards it.
        if (stack.size() >= maxNestingDepth)
            throw std::length_error("inline markup nested too deeply");
        const QString styleText = attributeValue(attributes, QStringLiteral("style"));
        // Tags without any effect are pushed too, so that closing tags pair up. With a plain span
        // inside a red one, the first closing span removes the plain one and the text after it is
        // still red.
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

// Lets through mailto with an address and http or https with a host. A relative link such as
// "page.html" has no scheme and is refused, as are file and script links.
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

// Writes one block at the cursor and leaves it ready for the next. While first is true the cursor
// stands in an empty block that is waiting to be used; the function updates the flag for the
// following call.
void HtmlEmailRenderer::_buildBlockWidget(QTextCursor& cursor, const HtmlBlock& block, const EmailTextStyle& style,
                                          bool& first)
{
    // Formats the waiting empty block instead of adding another, which would leave a blank line at
    // the top of the document or behind a table or box.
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
        // Levels 4 to 6 share one size.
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
        // Built to match the marker's character format, as the measured width sets the indent and
        // has to agree with what is drawn.
        QFont markerFont;
        if (!style.fontFamily.isEmpty())
            markerFont.setFamily(style.fontFamily);
        markerFont.setPixelSize(pixelSize(style.fontSize));
        markerFont.setBold(true);
        const QFontMetricsF metrics(markerFont);
        int number = 1;
        for (const QString& item : block.listItems) {
            const QString prefix = block.type == BlockType::unorderedList
                ? QStringLiteral("•  ")
                : QString::number(number++) + QStringLiteral(".  ");
            QTextBlockFormat f = blockFormat(style);
            const double width = metrics.horizontalAdvance(prefix);
            // A hanging indent: the margin moves the item in and the negative indent pulls its
            // first line back. With a marker 20 wide the marker starts at 12, while its text and
            // the wrapped lines start at 32. It is measured for each item, because "10." is wider
            // than "9.".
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
        // A table with headers but no rows draws nothing and leaves first as it was.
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
        // Only the default colours are made translucent; colours given by the mail are used at
        // full strength.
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
        // insertFrame puts the cursor into the frame's own first block, so that one is formatted
        // rather than a new one inserted.
        cursor.setBlockFormat(blockFormat(style));
        insertSpans(cursor, _parseInlineSpans(block.text, style));
        // Leaves the frame for the empty block behind it. Without this move the next block would
        // be written inside the box.
        cursor.movePosition(QTextCursor::End);
        first = true;
        break;
    }
    }
}

void HtmlEmailRenderer::_buildTableWidget(QTextCursor& cursor, const HtmlBlock& block, const EmailTextStyle& style)
{
    // Qt needs at least one column. The extra row is the header, which is why data row r goes to
    // table row r + 1.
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
        // Changes a copy of the cell's present format, so its other properties survive the new
        // background.
        QTextCharFormat cellFormat = cell.format();
        cellFormat.setBackground(heading);
        cell.setFormat(cellFormat);
        QTextCursor at = cell.firstCursorPosition();
        at.insertText(_stripHtmlTags(block.tableHeaders[c]), charFormat(headerStyle));
    }
    for (int r = 0; r < block.tableRows.size(); ++r) {
        const QStringList& cells = block.tableRows[r];
        // Cells beyond the header count are not drawn, and missing ones stay blank.
        for (int c = 0; c < columns && c < cells.size(); ++c) {
            QTextCursor at = table->cellAt(r + 1, c).firstCursorPosition();
            insertSpans(at, _parseInlineSpans(cells[c], cellStyle));
        }
    }
    cursor.movePosition(QTextCursor::End);
}

// Replaces whatever the document held. A body of nothing but white space leaves it empty, which
// the view reads as having nothing to show.
void HtmlEmailRenderer::renderInto(QTextDocument* document) const
{
    document->clear();
    document->setDocumentMargin(0);
    // Found without copying: a body may be megabytes long.
    if (std::all_of(html.cbegin(), html.cend(), [](QChar ch) { return ch.isSpace(); }))
        return;
    try {
        if (html.size() > maxBodyLength)
            throw std::length_error("body too large for the preview");
        const QList<HtmlBlock> blocks = _parseHtmlBlocks(html);
        QTextCursor cursor(document);
        bool first = true;
        for (const HtmlBlock& block : blocks)
            _buildBlockWidget(cursor, block, baseStyle, first);
    } catch (const std::exception&) {
        // Blocks are inserted as they are built, and _parseInlineSpans can still throw at a later
        // one, so the part already written has to go first.
        document->clear();
        QTextCursor out(document);
        out.setBlockFormat(blockFormat(baseStyle));
        // The plain text, cut: laying out megabytes would hold the window as long as the markup would.
        QString plain = html.size() > maxFallbackLength ? html.left(maxFallbackLength) + QStringLiteral(" …") : html;
        plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        out.insertText(plain, charFormat(baseStyle));
    }
}

// The body is rendered before this returns, so the view does not depend on the renderer
// afterwards. The parent, if given, owns the view.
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
    // The widget is made as tall as its content, so vertical scrolling is left to whatever
    // contains it. Wide tables can still be scrolled sideways.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change over a link.
    viewport()->setMouseTracking(true);
    // Bound to the layout of the present document. setBody refills that same document, so the
    // connection lasts; giving the view another document would need a new one.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { _fitHeight(); });
}

void HtmlEmailView::setBody(const HtmlEmailRenderer& renderer)
{
    renderer.renderInto(document());
    // Must be set before the height is fitted. Layout signals during rendering may already have
    // called _fitHeight with the old value, and the call below corrects that.
    m_empty = document()->isEmpty();
    _fitHeight();
}

// An empty body asks for no space at all, so the view closes up in its layout.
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
    // setFixedHeight causes a resize, which calls this function again. The comparison ends that
    // cycle once the height is right.
    if (height != this->height())
        setFixedHeight(height);
}

void HtmlEmailView::resizeEvent(QResizeEvent* event)
{
    // The base class wraps the text to the new width first, so the height measured afterwards is
    // the current one.
    QTextEdit::resizeEvent(event);
    _fitHeight();
}

void HtmlEmailView::mouseMoveEvent(QMouseEvent* event)
{
    QTextEdit::mouseMoveEvent(event);
    // Set after the base handler, so that this choice of cursor is the one that stays.
    viewport()->setCursor(anchorAt(event->position().toPoint()).isEmpty() ? Qt::IBeamCursor : Qt::PointingHandCursor);
}

void HtmlEmailView::mouseReleaseEvent(QMouseEvent* event)
{
    // Link and selection are read before the base handler runs, as it may change them. A release
    // that ends a selection drag over a link therefore does not open it.
    const QString href = anchorAt(event->position().toPoint());
    const bool selecting = textCursor().hasSelection();
    QTextEdit::mouseReleaseEvent(event);
    if (href.isEmpty() || selecting || event->button() != Qt::LeftButton)
        return;
    emit linkClicked(href);
    // The signal goes out for each clicked link, opened or not, with the text as the mail gave it.
    // The address opened is parsed in the same way as in isOpenableLink, so the check and the
    // browser see the same URL.
    if (HtmlEmailRenderer::isOpenableLink(href))
        openUrlInBrowser(QUrl(href.trimmed(), QUrl::StrictMode));
}

} // namespace vorda
