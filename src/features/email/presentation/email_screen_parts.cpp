/*
 * Builds the small widgets that the email screen shares and shows its notice with one action. The
 * factory functions give each widget an object name, and tabs, chips and cards also get a dynamic
 * property, so a style sheet can select by either. setPillState switches such a property on a live
 * widget, and showActionNotice replaces a notice already on the window with a new one.
 */
#include "features/email/presentation/email_screen_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "core/widgets/bottom_bar.h"
#include "core/widgets/mnemonic_text.h"

namespace vorda::email_ui {

QLabel* plainLabel(QWidget* parent, const QString& objectName, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    // Without this QLabel guesses the format, and a value such as <b>x</b> from a sheet would be
    // rendered as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* tabButton(QWidget* parent, const QString& objectName)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setCheckable(true);
    button->setProperty("emailTab", true);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QToolButton* iconButton(QWidget* parent, const QString& objectName, PageIcon icon)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setIcon(pageIcon(icon, QColor(0x75, 0x75, 0x75)));
    button->setIconSize(QSize(16, 16));
    return button;
}

QPushButton* chipButton(QWidget* parent, const QString& objectName, const QString& text)
{
    auto* button = new QPushButton(mnemonicSafe(text), parent);
    button->setObjectName(objectName);
    button->setProperty("emailChip", true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QFrame* card(QWidget* parent, const QString& objectName)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(objectName);
    frame->setProperty("emailCard", true);
    return frame;
}

void setPillState(QWidget* widget, const char* state)
{
    // A property that was never set reads as an empty string, so an empty state on a new widget
    // also returns here, without a re-polish.
    if (widget->property("pillState").toString() == QLatin1String(state))
        return;
    widget->setProperty("pillState", QString::fromLatin1(state));
    // Qt does not evaluate property selectors again when a dynamic property changes; taking the
    // style off and putting it back makes it do so.
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

namespace {

class ActionNotice final : public QFrame {
public:
    ActionNotice(QWidget* window, const QString& text, const QString& actionLabel, std::function<void()> action)
        : QFrame(window)
    {
        setObjectName(QStringLiteral("emailActionNotice"));
        setStyleSheet(QStringLiteral("QFrame#emailActionNotice{background:#323232;border-radius:8px;}"
                                     "QLabel{color:#F5F5F5;font-size:13px;background:transparent;}"
                                     "QPushButton{color:#81C784;background:transparent;border:none;font-weight:600;"
                                     "padding:4px 8px;}"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(18, 8, 8, 8);
        auto* label = plainLabel(this, QStringLiteral("emailActionNoticeText"), text);
        label->setWordWrap(true);
        row->addWidget(label, 1);
        auto* button = new QPushButton(mnemonicSafe(actionLabel), this);
        button->setObjectName(QStringLiteral("emailActionNoticeAction"));
        // The button that is emitting is a child of this notice, so the deletion has to wait for
        // the event loop.
        connect(button, &QPushButton::clicked, this, [this, action = std::move(action)] {
            action();
            deleteLater();
        });
        row->addWidget(button);
        auto* close = new QPushButton(QStringLiteral("✕"), this);
        close->setObjectName(QStringLiteral("emailActionNoticeClose"));
        connect(close, &QPushButton::clicked, this, &QObject::deleteLater);
        row->addWidget(close);
        keepAtWindowBottom(this, 240);
    }
};

} // namespace

QWidget* showActionNotice(QWidget* context, const QString& text, const QString& actionLabel,
                          std::function<void()> action)
{
    if (!context)
        return nullptr;
    QWidget* window = context->window();
    // deleteLater leaves the child list as it is during the loop; a direct delete would change the
    // list being walked.
    for (QObject* child : window->children())
        if (child->objectName() == QLatin1String("emailActionNotice"))
            child->deleteLater();
    auto* notice = new ActionNotice(window, text, actionLabel, std::move(action));
    // A child added to a window that is already visible stays hidden until it is shown explicitly.
    notice->show();
    return notice;
}

} // namespace vorda::email_ui
