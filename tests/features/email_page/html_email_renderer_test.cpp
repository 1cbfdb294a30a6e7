/*
 * Checks how an email body in simple HTML becomes blocks, inline spans and then a QTextDocument or
 * a live view. The parse steps are called directly as static functions and their results compared
 * as values, while the rendering cases send a body and the shared base style through renderInto,
 * build or setBody and read the document back. The case tables feed parameterised suites; the link
 * suite also swaps the global URL opener and clears it after its click. Several expectations pin
 * odd results of the matching rules, so a parser change that looks harmless can fail here.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include "features/email/widgets/html_email_renderer.h"
#include "features/email/widgets/url_opener.h"

namespace vorda {
namespace {

using R = HtmlEmailRenderer;
using BT = R::BlockType;

// Shared starting style, neither bold nor italic. A weight, slant or colour that differs from it
// in a parsed span therefore comes from the markup.
EmailTextStyle base()
{
    return EmailTextStyle{.fontSize = 13, .lineHeight = 1.55, .color = QColor(0x22, 0x22, 0x22)};
}

// type:text pairs, one per block, for compact comparison.
QStringList describe(const QList<R::HtmlBlock>& blocks)
{
    QStringList out;
    for (const auto& b : blocks) {
        // There is no default branch: a block type without a case adds no entry, so the result
        // comes out shorter than the block list and the comparison fails.
        switch (b.type) {
        case BT::paragraph: out << QStringLiteral("p:") + b.text; break;
        case BT::heading: out << QStringLiteral("h%1:").arg(b.level) + b.text; break;
        case BT::unorderedList: out << QStringLiteral("ul:") + b.listItems.join(QLatin1Char('|')); break;
        case BT::orderedList: out << QStringLiteral("ol:") + b.listItems.join(QLatin1Char('|')); break;
        // Reduced to counts, so two headers over one data row read "table:2x1". Cell text is
        // checked by the table test instead.
        case BT::table: out << QStringLiteral("table:%1x%2").arg(b.tableHeaders.size()).arg(b.tableRows.size()); break;
        case BT::divider: out << QStringLiteral("hr"); break;
        case BT::calloutBox: out << QStringLiteral("box:") + b.text; break;
        }
    }
    return out;
}

// One body with the blocks it must give, in the notation of describe(). The name becomes part of
// the test's name, so it may hold only letters, digits and underscores and must be unique in its
// table.
struct BlockCase {
    const char* name;
    QString html;
    QStringList expected;
};

class RendererBlocks : public ::testing::TestWithParam<BlockCase> {};

// Comparing the whole list at once makes order, count, type and trimmed text all matter.
TEST_P(RendererBlocks, SplitsTheBodyAsWritten)
{
    EXPECT_EQ(describe(R::_parseHtmlBlocks(GetParam().html)), GetParam().expected);
}

// An opening tag pairs with the first matching closing tag, with no counting of depth. In
// BlocksDoNotNest the box therefore ends at the first closing div and holds "a<div>b"; the rest,
// "c</div>", is plain text. There a "<" ends the running paragraph and is dropped, which gives "c"
// and "/div>". The same path splits a top-level bold tag into "b>dunia" and "/b>". Text made up of
// nothing but angle brackets and whitespace is the exception and keeps its brackets.
INSTANTIATE_TEST_SUITE_P(
    Cases, RendererBlocks,
    ::testing::Values(
        BlockCase{"PlainLinesGroupIntoParagraphs", QStringLiteral("Halo\nDunia\n\nBaris tiga\r\nempat"),
                  {QStringLiteral("p:Halo\nDunia"), QStringLiteral("p:Baris tiga\nempat")}},
        BlockCase{"ParagraphKeepsInlineMarkup", QStringLiteral("<p>Halo <b>{Nama}</b>,</p>"),
                  {QStringLiteral("p:Halo <b>{Nama}</b>,")}},
        BlockCase{"TopLevelInlineTagIsNotRecognised", QStringLiteral("Halo <b>dunia</b>"),
                  {QStringLiteral("p:Halo"), QStringLiteral("p:b>dunia"), QStringLiteral("p:/b>")}},
        BlockCase{"HeadingLevelsAndCase", QStringLiteral("<H1>a</H1><h4>b</h4><h6>c</h6>"),
                  {QStringLiteral("h1:a"), QStringLiteral("h4:b"), QStringLiteral("h6:c")}},
        BlockCase{"RuleWithAndWithoutSlash", QStringLiteral("<hr><hr/><hr  />"),
                  {QStringLiteral("hr"), QStringLiteral("hr"), QStringLiteral("hr")}},
        BlockCase{"RuleWithAttributeIsText", QStringLiteral("<hr style=\"x\"/>"),
                  {QStringLiteral("p:hr style=\"x\"/>")}},
        BlockCase{"ClosedRuleIsALevelTwoHeading", QStringLiteral("<hr>x</hr>"), {QStringLiteral("h2:x")}},
        BlockCase{"ListsDropEmptyItems", QStringLiteral("<ul><li>a</li><li> </li><LI>b</LI></ul><ol><li>1</li></ol>"),
                  {QStringLiteral("ul:a|b"), QStringLiteral("ol:1")}},
        BlockCase{"DivAndBlockquoteAreBoxes", QStringLiteral("<div> x </div><blockquote>y</blockquote>"),
                  {QStringLiteral("box:x"), QStringLiteral("box:y")}},
        BlockCase{"BlocksDoNotNest", QStringLiteral("<div>a<div>b</div>c</div>"),
                  {QStringLiteral("box:a<div>b"), QStringLiteral("p:c"), QStringLiteral("p:/div>")}},
        BlockCase{"OnlyAngleBracketsAndBreaks", QStringLiteral("<<\n<"), {QStringLiteral("p:<<"), QStringLiteral("p:<")}},
        BlockCase{"WhitespaceRunsOnlyKeepWholeText", QStringLiteral("< <"), {QStringLiteral("p:< <")}},
        BlockCase{"LoneAngleEndsParagraph", QStringLiteral("a < b"), {QStringLiteral("p:a"), QStringLiteral("p:b")}}),
    [](const auto& info) { return std::string(info.param.name); });

// Cell text is trimmed, a header row is not counted as data, and a row with fewer cells than
// headers stays short instead of being padded: the second data row holds just "3".
TEST(RendererTables, HeadersRowsAndGeneratedNames)
{
    const auto withHeaders = R::_parseTableStructure(
        QStringLiteral("<tr><th>A</th><th> B </th></tr><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr>"));
    EXPECT_EQ(withHeaders.headers, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    ASSERT_EQ(withHeaders.rows.size(), 2);
    EXPECT_EQ(withHeaders.rows[1], QStringList{QStringLiteral("3")});

    // Without th cells the headers are made up from the number of cells, counting from 1, so three
    // cells give Kolom 1 to Kolom 3.
    const auto generated = R::_parseTableStructure(QStringLiteral("<tr><td>x</td><td>y</td><td>z</td></tr>"));
    EXPECT_EQ(generated.headers,
              (QStringList{QStringLiteral("Kolom 1"), QStringLiteral("Kolom 2"), QStringLiteral("Kolom 3")}));

    // Headers without data rows render nothing.
    QTextDocument doc;
    R(QStringLiteral("<table><tr><th>A</th></tr></table>"), base()).renderInto(&doc);
    EXPECT_TRUE(doc.toPlainText().trimmed().isEmpty());
    // The same document is used again. value(0) returns null when there is no child frame, so the
    // assertion below can report a missing table before it is dereferenced.
    R(QStringLiteral("<table><tr><th><b>A</b></th></tr><tr><td>1</td></tr></table>"), base()).renderInto(&doc);
    auto* table = qobject_cast<QTextTable*>(doc.rootFrame()->childFrames().value(0));
    ASSERT_NE(table, nullptr);
    // One header row plus one data row. The bold tag inside the header is applied as formatting,
    // so the cell's text is just "A".
    EXPECT_EQ(table->rows(), 2);
    EXPECT_EQ(table->cellAt(0, 0).firstCursorPosition().block().text(), QStringLiteral("A"));
}

// The expected colour is written as 0xAARRGGBB, and nullopt means that no colour may be found.
struct ColorCase {
    const char* name;
    QString style;
    QString property;
    std::optional<QRgb> expected;
};

class RendererColors : public ::testing::TestWithParam<ColorCase> {};

// Presence is asserted first, so once color holds a value the expected optional can be
// dereferenced too.
TEST_P(RendererColors, ReadsTheFirstMatchingProperty)
{
    const auto& c = GetParam();
    const auto color = R::_parseColorFromCss(c.style, c.property);
    ASSERT_EQ(color.has_value(), c.expected.has_value());
    if (color) {
        EXPECT_EQ(color->rgba(), *c.expected);
    }
}

// Three digits are doubled one by one, so f80 becomes ff8800, while four digits give no colour at
// all. Names are matched without regard to case and use their own palette: teal is 009688 here,
// not the CSS value 008080. The property name is found even as the tail of a longer one, so asking
// for "color" in "background-color: #000; color: #fff" gives black.
INSTANTIATE_TEST_SUITE_P(
    Cases, RendererColors,
    ::testing::Values(
        ColorCase{"SixDigits", QStringLiteral("color: #FF8800"), QStringLiteral("color"), 0xFFFF8800},
        ColorCase{"ThreeDigitsDouble", QStringLiteral("color:#f80"), QStringLiteral("color"), 0xFFFF8800},
        ColorCase{"FourDigitsNone", QStringLiteral("color: #f808"), QStringLiteral("color"), std::nullopt},
        ColorCase{"NamedColour", QStringLiteral("COLOR: Teal"), QStringLiteral("color"), 0xFF009688},
        ColorCase{"GrayAndGrey", QStringLiteral("color: gray"), QStringLiteral("color"), 0xFF9E9E9E},
        ColorCase{"UnknownName", QStringLiteral("color: purple"), QStringLiteral("color"), std::nullopt},
        ColorCase{"TailOfLongerName", QStringLiteral("background-color: #000; color: #fff"), QStringLiteral("color"),
                  0xFF000000},
        ColorCase{"Missing", QStringLiteral("font-size: 3px"), QStringLiteral("color"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// "#ggg" has the shape of a colour but fails on conversion, and the parser lets the exception out.
// renderInto must catch it and show the body as written, tags included, so one bad colour never
// stops the message from being displayed.
TEST(RendererColors, NonHexDigitsRaiseAndTheViewFallsBack)
{
    EXPECT_THROW(R::_parseColorFromCss(QStringLiteral("color: #ggg")), std::invalid_argument);
    const QString body = QStringLiteral("<p>Halo <span style=\"color: #ggg\">x</span></p>");
    QTextDocument doc;
    R(body, base()).renderInto(&doc);
    EXPECT_EQ(doc.toPlainText(), body);
}

TEST(RendererBoxes, CalloutColoursFromStyleOrPaleBlue)
{
    auto blocks = R::_parseHtmlBlocks(
        QStringLiteral("<div style=\"background-color: #fdf3e7; border-color: #f38220\">a</div><blockquote>b</blockquote>"));
    ASSERT_EQ(blocks.size(), 2);
    // Both optionals are tested before the lines below dereference them.
    ASSERT_TRUE(blocks[0].backgroundColor && blocks[0].borderColor);
    EXPECT_EQ(blocks[0].backgroundColor->rgb(), QColor(0xfd, 0xf3, 0xe7).rgb());
    EXPECT_EQ(blocks[0].borderColor->rgb(), QColor(0xf3, 0x82, 0x20).rgb());
    EXPECT_FALSE(blocks[1].backgroundColor.has_value());

    // A box without a style carries no colour of its own in the block; the fallback is applied on
    // rendering, as a blue at 8 percent opacity.
    QTextDocument doc;
    R(QStringLiteral("<blockquote>b</blockquote>"), base()).renderInto(&doc);
    auto* frame = doc.rootFrame()->childFrames().value(0);
    ASSERT_NE(frame, nullptr);
    const QColor background = frame->frameFormat().background().color();
    EXPECT_EQ(background.rgb(), QColor(0x21, 0x96, 0xF3).rgb());
    // QColor stores alpha as an integer, so 0.08 comes back slightly rounded and needs a
    // tolerance.
    EXPECT_NEAR(background.alphaF(), 0.08, 0.01);
}

// Joins spans into one string with a newline for each break, so that tests can compare text
// without caring where the spans were cut.
QString spanText(const QList<R::InlineSpan>& spans)
{
    QString out;
    for (const auto& s : spans)
        out += s.isLineBreak ? QStringLiteral("\n") : s.text;
    return out;
}

// A closing tag ends its own style even when another was opened after it. In the first body x is
// bold, y bold and italic, z italic only because the bold tag closed first, and w plain.
TEST(RendererInline, StyleStackEntitiesAndBreaks)
{
    const auto spans = R::_parseInlineSpans(QStringLiteral("<b>x<i>y</b>z</i>w"), base());
    ASSERT_EQ(spans.size(), 4);
    EXPECT_TRUE(spans[0].style.isBold && !spans[0].style.isItalic);
    EXPECT_TRUE(spans[1].style.isBold && spans[1].style.isItalic);
    EXPECT_TRUE(!spans[2].style.isBold && spans[2].style.isItalic);
    EXPECT_FALSE(spans[3].style.isBold || spans[3].style.isItalic);

    // The ampersand entity is decoded before the others, so "&amp;lt;" turns into "&lt;" and then
    // into "<".
    EXPECT_EQ(spanText(R::_parseInlineSpans(QStringLiteral("a&amp;lt;b&nbsp;&quot;&#39;&gt;"), base())),
              QStringLiteral("a<b \"'>"));
    EXPECT_EQ(spanText(R::_parseInlineSpans(QStringLiteral("a<br/>b<BR >c<br />d"), base())),
              QStringLiteral("a\nb\nc\nd"));
    // The stray bracket disappears but the spaces on both sides stay, hence two spaces in the
    // result.
    EXPECT_EQ(spanText(R::_parseInlineSpans(QStringLiteral("a < b"), base())), QStringLiteral("a  b"));

    const auto decorated = R::_parseInlineSpans(
        QStringLiteral("<U>u</U><del>d</del><strike>s</strike><strong>b</strong><em>i</em>"), base());
    ASSERT_EQ(decorated.size(), 5);
    EXPECT_TRUE(decorated[0].style.isUnderline);
    EXPECT_TRUE(decorated[1].style.isStrikethrough && decorated[2].style.isStrikethrough);
    EXPECT_TRUE(decorated[3].style.isBold && decorated[4].style.isItalic);
}

struct SizeCase {
    const char* name;
    QString html;
    double size;
};
class RendererFontSize : public ::testing::TestWithParam<SizeCase> {};
// The unit is ignored, not converted: 18pt gives 18 just as 18px does, and 1.5em gives 1.5 rather
// than one and a half times the base size.
TEST_P(RendererFontSize, TakesTheNumberWhateverTheUnit)
{
    const auto spans = R::_parseInlineSpans(GetParam().html, base());
    ASSERT_EQ(spans.size(), 1);
    EXPECT_DOUBLE_EQ(spans[0].style.fontSize, GetParam().size);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, RendererFontSize,
    ::testing::Values(SizeCase{"Px", QStringLiteral("<span style=\"font-size: 18px\">x</span>"), 18},
                      SizeCase{"Pt", QStringLiteral("<span style='font-size:18pt'>x</span>"), 18},
                      SizeCase{"NoUnit", QStringLiteral("<span style=\"font-size: 18\">x</span>"), 18},
                      SizeCase{"Em", QStringLiteral("<span style=\"font-size: 1.5em\">x</span>"), 1.5}),
    [](const auto& info) { return std::string(info.param.name); });

// The tail match seen in the colour cases reaches the text colour as well: the search for "color"
// stops inside "background-color", so the text turns green and the later red is not used.
TEST(RendererInline, BackgroundBeforeColourGivesTheBackground)
{
    const auto spans = R::_parseInlineSpans(
        QStringLiteral("<span style=\"background-color: #00ff00; color: #ff0000\">x</span>"), base());
    ASSERT_EQ(spans.size(), 1);
    EXPECT_EQ(spans[0].style.color.rgb(), QColor(0, 255, 0).rgb());
}

// Each heading is a text block of its own, so the size is read from the first fragment of every
// block. Levels 4 to 6 share one size.
TEST(RendererHeadings, SizesByLevel)
{
    QTextDocument doc;
    R(QStringLiteral("<h1>a</h1><h2>b</h2><h3>c</h3><h4>d</h4><h5>e</h5><h6>f</h6>"), base()).renderInto(&doc);
    QList<int> sizes;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        sizes << b.begin().fragment().charFormat().property(QTextFormat::FontPixelSize).toInt();
    EXPECT_EQ(sizes, (QList<int>{22, 19, 16, 14, 14, 14}));
    EXPECT_EQ(doc.begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);
}

// build() returns a widget without a parent here, so the test owns it. The cast depends on that
// widget being an HtmlEmailView. The zero size hint keeps a blank body from taking up room in a
// layout.
TEST(RendererView, BlankBodyIsEmptyAndZeroSized)
{
    std::unique_ptr<QWidget> view(R(QStringLiteral("  \n \n"), base()).build());
    EXPECT_EQ(view->sizeHint(), QSize(0, 0));
    EXPECT_TRUE(static_cast<HtmlEmailView*>(view.get())->document()->isEmpty());
}

// Number, dot and two spaces belong to the block's own text, so they show up in text(); a
// QTextList would paint its markers without storing them there.
TEST(RendererView, ListsAndLinksAsTheUserSeesThem)
{
    QTextDocument doc;
    R(QStringLiteral("<ol><li>satu</li><li>dua</li></ol><p><a href=\"https://example.org\">web</a></p>"), base())
        .renderInto(&doc);
    QStringList lines;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        lines << b.text();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("1.  satu"), QStringLiteral("2.  dua"), QStringLiteral("web")}));
    // The link is the last paragraph of the body, so its format is found in the last block.
    const QTextCharFormat link = doc.lastBlock().begin().fragment().charFormat();
    EXPECT_TRUE(link.isAnchor());
    EXPECT_EQ(link.anchorHref(), QStringLiteral("https://example.org"));
    EXPECT_EQ(link.foreground().color().rgb(), QColor(0x19, 0x76, 0xD2).rgb());
}

struct LinkCase {
    const char* name;
    QString href;
    bool opens;
};
class RendererLinks : public ::testing::TestWithParam<LinkCase> {};

// A click on a link reaches the browser only for web and mail addresses.
TEST_P(RendererLinks, ClickOpensOnlyWebAndMail)
{
    QList<QUrl> opened;
    // The opener keeps a reference to the local list, so it must not stay installed once this body
    // has ended. Returning true reports the address as opened.
    setUrlOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    // The click is sent to real viewport coordinates, so the view needs a size, its body and an
    // exposed window before cursorRect can be used.
    HtmlEmailView view;
    view.resize(400, 100);
    view.setBody(R(QStringLiteral("<p><a href=\"") + GetParam().href + QStringLiteral("\">KLIK DI SINI</a></p>"),
                   base()));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTextCursor c(view.document());
    // Three characters in, the point lies well inside the link's text and not on its edge.
    c.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 3);
    const QPoint at = view.cursorRect(c).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    setUrlOpener({});
    EXPECT_EQ(opened.size(), GetParam().opens ? 1 : 0);
}

// The relative path stands for an address without any scheme, which must be refused like the
// unwanted schemes.
INSTANTIATE_TEST_SUITE_P(Cases, RendererLinks,
                         ::testing::Values(LinkCase{"Https", QStringLiteral("https://example.org/a"), true},
                                           LinkCase{"Http", QStringLiteral("http://example.org"), true},
                                           LinkCase{"Mailto", QStringLiteral("mailto:a@b.co"), true},
                                           LinkCase{"File", QStringLiteral("file:///etc/passwd"), false},
                                           LinkCase{"CustomScheme", QStringLiteral("ms-settings:x"), false},
                                           LinkCase{"Relative", QStringLiteral("/usr/bin/xterm"), false},
                                           LinkCase{"Javascript", QStringLiteral("javascript:alert(1)"), false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The paragraph around the spans does not count towards the nesting: with exactly maxNestingDepth
// spans the body still renders.
QString nestedSpans(int depth)
{
    return QStringLiteral("<p>") + QStringLiteral("<span>").repeated(depth) + QStringLiteral("x")
        + QStringLiteral("</span>").repeated(depth) + QStringLiteral("</p>");
}

// The row is made a QString before it is repeated, because + can also yield a string-builder
// object that has no repeated().
QString tableOf(int rows, int columns)
{
    return QStringLiteral("<table>")
        + QString(QStringLiteral("<tr>") + QStringLiteral("<td>x</td>").repeated(columns) + QStringLiteral("</tr>")).repeated(rows)
        + QStringLiteral("</table>");
}

struct HostileCase {
    const char* name;
    QString html;
    bool plain; // shown as the plain-text fallback
};
class RendererCaps : public ::testing::TestWithParam<HostileCase> {};

// Past a cap the body shows as plain text, cut short; within the caps it renders.
TEST_P(RendererCaps, PlainTextBeyondTheCaps)
{
    QTextDocument doc;
    R(GetParam().html, base()).renderInto(&doc);
    const QString text = doc.toPlainText();
    // The fallback shows the source, tags included, so its start equals the start of the body. Its
    // length may exceed maxFallbackLength by two characters at most.
    if (GetParam().plain) {
        EXPECT_TRUE(text.startsWith(GetParam().html.left(50)));
        EXPECT_LE(text.size(), R::maxFallbackLength + 2);
    } else {
        // In these bodies the bracket occurs only in tags, so finding one would mean that source
        // text was shown.
        EXPECT_FALSE(text.contains(QLatin1Char('<')));
    }
}

// Twelve table rows make 600 cells plus 50 generated headers, 650 in all, against 600 at the cap.
// A single list with more than maxBlocks items also falls back, although it is one block.
// "<p>a</p>" is 8 characters long, so maxBodyLength / 8 + 1 copies are longer than the cap even
// when the division rounds down.
INSTANTIATE_TEST_SUITE_P(
    Cases, RendererCaps,
    ::testing::Values(HostileCase{"NestingAtTheCap", nestedSpans(int(R::maxNestingDepth)), false},
                      HostileCase{"NestingPastTheCap", nestedSpans(int(R::maxNestingDepth) + 1), true},
                      HostileCase{"TableAtTheCap", tableOf(11, 50), false}, // 50 generated headers + 550 cells
                      HostileCase{"TablePastTheCap", tableOf(12, 50), true},
                      HostileCase{"BlocksAtTheCap", QStringLiteral("<p>a</p>").repeated(R::maxBlocks), false},
                      HostileCase{"BlocksPastTheCap", QStringLiteral("<p>a</p>").repeated(R::maxBlocks + 2), true},
                      HostileCase{"ListItemsPastTheCap", QStringLiteral("<ul>") + QStringLiteral("<li>a</li>").repeated(R::maxBlocks + 1) + QStringLiteral("</ul>"), true},
                      HostileCase{"BodyPastTheCap",
                                  QStringLiteral("<p>a</p>").repeated(R::maxBodyLength / 8 + 1), true}),
    [](const auto& info) { return std::string(info.param.name); });

// The first opening p pairs with the only closing one and takes the second opening tag in as
// content. The div is never closed, so it falls to plain text without its bracket, and a list item
// without a closing tag is dropped.
TEST(RendererCaps, UnclosedTagsKeepTheRulesOfTheMatch)
{
    // Blocks without their closing tag are passed over as the matching rule passes them.
    EXPECT_EQ(describe(R::_parseHtmlBlocks(QStringLiteral("<p>a<p>b</p><div>c"))),
              (QStringList{QStringLiteral("p:a<p>b"), QStringLiteral("p:div>c")}));
    EXPECT_EQ(R::_parseListItems(QStringLiteral("<li>a<li>b</li><li>c")), (QStringList{QStringLiteral("a<li>b")}));
    QTextDocument doc;
    // 3000000000 does not fit a 32-bit int, whose largest value is 2147483647. The size has to be
    // limited before it becomes a pixel size, and it ends at 400.
    R(QStringLiteral("<p><span style=\"font-size: 3000000000px\">besar</span></p>"), base()).renderInto(&doc);
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("besar"));
    EXPECT_EQ(doc.begin().begin().fragment().charFormat().property(QTextFormat::FontPixelSize).toInt(), 400);
}

} // namespace
} // namespace vorda
