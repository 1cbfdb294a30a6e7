/*
 * Shows the outcome of a processing run as a card with a title, a message, three figures and the
 * output folder. The constructor builds the widgets once; refresh() fills them from m_result,
 * shows or hides the optional parts and ends in applyColors(), which sets icons and style sheet.
 * setResult() goes through refresh() again, while a theme switch needs only applyColors().
 */
#include "core/widgets/result_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/utils/file_dialogs.h"
#include "core/widgets/elided_label.h"
#include "core/widgets/page_icons.h"
#include "core/widgets/page_style.h"
#include "core/widgets/widget_helpers.h"

namespace vorda {

namespace {

// Indexed like the chips: time, rows, files. The order must match the texts set in refresh(), and
// the length the three chips built in the constructor.
const PageIcon kChipIcons[] = {PageIcon::Clock, PageIcon::Rows, PageIcon::Files};

QColor successGreen(bool dark) { return dark ? QColor(0x4A, 0xDE, 0x80) : QColor(0x10, 0x7C, 0x41); }
QColor failureRed(bool dark) { return dark ? QColor(0xF8, 0x71, 0x71) : QColor(0xC6, 0x28, 0x28); }

} // namespace

ResultCard::ResultCard(ProcessResult result, std::function<void()> onClose, QWidget* parent)
    : QFrame(parent)
    , m_result(std::move(result))
    , m_onClose(std::move(onClose))
{
    setObjectName(QStringLiteral("resultCard"));
    // The maximum policy keeps the card from growing taller than its content when the page has
    // height to spare.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 12, 16);
    layout->setSpacing(10);

    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(28, 28);
    top->addWidget(m_icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("resultTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(16);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    texts->addWidget(m_title);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("resultMessage"));
    // Plain text keeps angle brackets in a message from being read as markup.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(m_message);
    top->addLayout(texts, 1);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("resultClose"));
    m_close->setProperty("role", QStringLiteral("icon"));
    m_close->setToolTip(QStringLiteral("Tutup"));
    m_close->setIconSize(QSize(18, 18));
    m_close->setCursor(Qt::PointingHandCursor);
    top->addWidget(m_close, 0, Qt::AlignTop);
    layout->addLayout(top);
    // The card does not hide or delete itself; that is left to the callback. With an empty
    // callback the button does nothing.
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });

    m_chips = new QWidget(this);
    auto* chips = new QHBoxLayout(m_chips);
    // The left margin of 40 is the icon's width of 28 plus the top row's spacing of 12, so the
    // chips start under the title.
    chips->setContentsMargins(40, 2, 0, 0);
    chips->setSpacing(8);
    // Chips are only created here; the order in which they are appended gives the indexes that
    // refresh() and applyColors() use.
    for (int i = 0; i < 3; ++i) {
        auto* chip = new QFrame(m_chips);
        chip->setObjectName(QStringLiteral("resultChip"));
        auto* chipLayout = new QHBoxLayout(chip);
        chipLayout->setContentsMargins(10, 5, 12, 5);
        chipLayout->setSpacing(6);
        auto* icon = new QLabel(chip);
        icon->setFixedSize(14, 14);
        auto* label = new QLabel(chip);
        label->setTextFormat(Qt::PlainText);
        chipLayout->addWidget(icon);
        chipLayout->addWidget(label);
        chips->addWidget(chip);
        m_chipIcons.append(icon);
        m_chipLabels.append(label);
    }
    // The stretch takes the remaining width, so the chips stay at the left at their natural size.
    chips->addStretch(1);
    layout->addWidget(m_chips);

    m_location = new QWidget(this);
    auto* locationOuter = new QVBoxLayout(m_location);
    locationOuter->setContentsMargins(40, 4, 8, 0);
    locationOuter->setSpacing(10);
    auto* divider = new QFrame(m_location);
    divider->setObjectName(QStringLiteral("resultDivider"));
    divider->setFixedHeight(1);
    locationOuter->addWidget(divider);
    auto* location = new QHBoxLayout;
    location->setSpacing(8);
    m_locationIcon = new QLabel(m_location);
    m_locationIcon->setFixedSize(16, 16);
    location->addWidget(m_locationIcon);
    m_locationLabel = new ElidedLabel(m_location);
    m_locationLabel->setObjectName(QStringLiteral("resultLocation"));
    // The stretch gives spare width to the path, and the button keeps its own size.
    location->addWidget(m_locationLabel, 1);
    m_openFolder = new QPushButton(QStringLiteral("Buka Folder Hasil"), m_location);
    m_openFolder->setObjectName(QStringLiteral("resultOpenFolder"));
    m_openFolder->setProperty("role", QStringLiteral("primary"));
    m_openFolder->setCursor(Qt::PointingHandCursor);
    location->addWidget(m_openFolder);
    locationOuter->addLayout(location);
    layout->addWidget(m_location);
    // Reads m_result at the time of the click, so after setResult() the button opens the new
    // folder. The check guards the dereference when there is no directory.
    connect(m_openFolder, &QPushButton::clicked, this, [this] {
        if (m_result.outputDirectory)
            FileDialogs::openFolderInExplorer(*m_result.outputDirectory);
    });

    // Must come after all widgets are built, since it touches each group of them. It also does the
    // first colouring, which onThemeChanged leaves to the caller.
    refresh();
    onThemeChanged(this, [this] { applyColors(); });
}

// Replaces the data in the existing widgets, so the close callback and the signal connections stay
// in place.
void ResultCard::setResult(ProcessResult result)
{
    m_result = std::move(result);
    refresh();
}

void ResultCard::refresh()
{
    const bool ok = m_result.success;
    m_title->setText(ok ? QStringLiteral("Proses Berhasil Selesai!") : QStringLiteral("Gagal Memproses Data"));
    m_message->setText(m_result.message);
    // A hidden label takes no room in the layout, so an empty message leaves no gap under the
    // title.
    m_message->setVisible(!m_result.message.isEmpty());
    // The chips are filled after a failure too, with only their row hidden; chipTexts() therefore
    // checks the result itself.
    m_chipLabels[0]->setText(QStringLiteral("Waktu: ") + secondsText(m_result.duration) + u's');
    m_chipLabels[1]->setText(QString::number(m_result.rowsCount) + QStringLiteral(" baris data"));
    m_chipLabels[2]->setText(QString::number(m_result.outputFiles.size()) + QStringLiteral(" file dibuat"));
    m_chips->setVisible(ok);
    // Both conditions are needed: a failed run that names a directory still hides the row, and so
    // does a success without one.
    const bool showLocation = ok && m_result.outputDirectory.has_value();
    // The flag also guards the dereference, and the empty text clears the path of an earlier
    // result.
    m_locationLabel->setFullText(showLocation ? QStringLiteral("Lokasi: ") + *m_result.outputDirectory : QString());
    m_location->setVisible(showLocation);
    // A new result can turn success into failure, which changes the accent colour and the icon.
    applyColors();
}

void ResultCard::applyColors()
{
    const PageColors c = pageColors();
    const bool ok = m_result.success;
    // One accent drives the icon, title, border and chips; the fills below are the same colour at
    // lower alpha, slightly stronger on dark.
    const QColor accent = ok ? successGreen(c.dark) : failureRed(c.dark);
    QColor fill = accent;
    fill.setAlphaF(c.dark ? 0.12f : 0.06f);
    QColor border = accent;
    border.setAlphaF(0.35f);
    QColor chipFill = accent;
    chipFill.setAlphaF(c.dark ? 0.18f : 0.1f);
    // Pixmaps have their tint and pixel ratio fixed when drawn, so a theme switch has to draw them
    // again; the style sheet cannot recolour them.
    m_icon->setPixmap(pageIconPixmap(ok ? PageIcon::Check : PageIcon::Error, accent, 28, devicePixelRatioF()));
    m_close->setIcon(pageIcon(PageIcon::Close, c.mutedText));
    for (int i = 0; i < m_chipIcons.size(); ++i)
        m_chipIcons[i]->setPixmap(pageIconPixmap(kChipIcons[i], accent, 14, devicePixelRatioF()));
    m_locationIcon->setPixmap(pageIconPixmap(PageIcon::Folder, c.mutedText, 16, devicePixelRatioF()));
    // The card's own rules use object names, which outweigh the type and role selectors of the
    // shared sheet. Set on the card, the sheet also reaches its child widgets.
    setStyleSheet(commonPageStyleSheet(c)
                  + QStringLiteral("QFrame#resultCard{background:%1;border:1px solid %2;border-radius:12px;}"
                                   "QLabel#resultTitle{color:%3;}"
                                   "QFrame#resultChip{background:%4;border-radius:12px;border:none;}"
                                   "QFrame#resultChip QLabel{color:%3;font-size:12px;font-weight:600;}"
                                   "QFrame#resultDivider{background:%2;border:none;}"
                                   "QLabel#resultLocation{color:%5;}")
                        .arg(css(QColor::fromRgbF(fill.redF(), fill.greenF(), fill.blueF(), fill.alphaF())),
                             css(border), css(accent), css(chipFill), css(c.mutedText)));
}

QString ResultCard::titleText() const { return m_title->text(); }
QString ResultCard::messageText() const { return m_message->text(); }

QStringList ResultCard::chipTexts() const
{
    if (!m_result.success)
        return {};
    QStringList texts;
    for (const QLabel* label : m_chipLabels)
        texts.append(label->text());
    return texts;
}

QString ResultCard::locationText() const
{
    // isHidden() tells whether the row itself was hidden. isVisible() would also be false while
    // the card's window is not on screen, and the text would be lost.
    return m_location->isHidden() ? QString() : m_locationLabel->fullText();
}

} // namespace vorda
