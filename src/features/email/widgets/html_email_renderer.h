#pragma once

#include <optional>

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextEdit>

class QTextCursor;
class QTextDocument;

namespace vorda {

// The text style of ordinary message text. Sizes are logical pixels.
struct EmailTextStyle {
    QString fontFamily{};
    double fontSize = 13;
    double lineHeight = 1.55;
    QColor color = Qt::black;
    bool isBold = false;
    bool isItalic = false;
    bool isUnderline = false;
    bool isStrikethrough = false;
};

// Shows a body written in a small fixed subset of HTML as formatted,
// selectable text. It has its own parser and never hands the body to a
// markup engine; links open only for http, https and mailto.
class HtmlEmailRenderer {
public:
    enum class BlockType { paragraph, heading, unorderedList, orderedList, table, divider, calloutBox };

    struct HtmlBlock {
        BlockType type = BlockType::paragraph;
        QString text{};
        int level = 2;
        QStringList listItems{};
        QStringList tableHeaders{};
        QList<QStringList> tableRows{};
        std::optional<QColor> backgroundColor{};
        std::optional<QColor> borderColor{};
    };

    struct TableStructure {
        QStringList headers;
        QList<QStringList> rows;
    };

    struct InlineStyleTag {
        QString tag{};
        bool isBold = false;
        bool isItalic = false;
        bool isUnderline = false;
        bool isStrikethrough = false;
        std::optional<QColor> color{};
        std::optional<double> fontSize{};
        std::optional<QString> href{};
    };

    // One styled piece of a block's text; a line break carries no text.
    struct InlineSpan {
        QString text{};
        EmailTextStyle style{};
        std::optional<QString> href{};
        bool isLineBreak = false;
    };

    // Beyond these the view shows the body as plain text (cut at
    // maxFallbackLength): each bounds the work of one render, which runs on
    // the interface thread.
    static constexpr qsizetype maxBodyLength = 50000;
    static constexpr qsizetype maxNestingDepth = 64;
    static constexpr qsizetype maxTableCells = 600;
    static constexpr qsizetype maxBlocks = 400; // paragraphs, headings, list items, dividers, boxes
    static constexpr qsizetype maxFallbackLength = 8000;

    HtmlEmailRenderer(QString html, EmailTextStyle baseStyle);

    QString html;
    EmailTextStyle baseStyle;

    // The view; an empty, zero-sized one for a blank body.
    QWidget* build(QWidget* parent = nullptr) const;
    // Fills `document` with the rendered body (plain text on any parse error).
    void renderInto(QTextDocument* document) const;

    static QList<HtmlBlock> _parseHtmlBlocks(const QString& html);
    static QStringList _parseListItems(const QString& innerHtml);
    static TableStructure _parseTableStructure(const QString& innerHtml);
    // Raises std::invalid_argument for a #-value with characters that are not hex digits.
    static std::optional<QColor> _parseColorFromCss(const QString& style,
                                                    const QString& property = QStringLiteral("color"));
    static QString _stripHtmlTags(const QString& html);
    static QList<InlineSpan> _parseInlineSpans(const QString& html, const EmailTextStyle& style);

    // Only these schemes are handed to the desktop.
    static bool isOpenableLink(const QString& href);

private:
    static void _buildBlockWidget(QTextCursor& cursor, const HtmlBlock& block, const EmailTextStyle& style,
                                  bool& first);
    static void _buildTableWidget(QTextCursor& cursor, const HtmlBlock& block, const EmailTextStyle& style);
};

// The rendered view: read-only, selectable, growing with its content. A click
// on a link passes the target through HtmlEmailRenderer::isOpenableLink.
class HtmlEmailView final : public QTextEdit {
    Q_OBJECT
public:
    explicit HtmlEmailView(QWidget* parent = nullptr);

    void setBody(const HtmlEmailRenderer& renderer);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // Emitted for every link the user clicks, before the scheme filter.
    void linkClicked(const QString& href);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _fitHeight();
    bool m_empty = true;
};

} // namespace vorda
