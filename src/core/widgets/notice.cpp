/*
 * Shows one short-lived message bar per window. showNotice finds the window that holds the context
 * widget, queues older bars for deletion, then creates and shows the new bar and starts its timer.
 * A null context shows nothing.
 */
#include "core/widgets/notice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "core/widgets/bottom_bar.h"

namespace vorda {

namespace {

// Follows the window's size so it stays centred at the bottom.
class NoticeBar final : public QFrame {
public:
    NoticeBar(QWidget* window, const QString& text, const QColor& background)
        : QFrame(window)
    {
        setObjectName(QStringLiteral("notice"));
        // The object name in the selector keeps the fill and rounding off the label, which is a
        // QFrame too. name() gives #RRGGBB, so alpha in the background colour is dropped.
        setStyleSheet(QStringLiteral("QFrame#notice{background:%1;border-radius:8px;}"
                                     "QLabel{color:#F5F5F5;font-size:13px;background:transparent;}")
                          .arg(background.name()));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(18, 12, 18, 12);
        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("noticeText"));
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        layout->addWidget(label);
        keepAtWindowBottom(this, 200);
    }
};

} // namespace

void showNotice(QWidget* context, const QString& text, int durationMs)
{
    showNotice(context, text, QColor(0x32, 0x32, 0x32), durationMs);
}

void showNotice(QWidget* context, const QString& text, const QColor& background, int durationMs)
{
    if (!context)
        return;
    QWidget* window = context->window();
    // This must run before the new bar exists, as that bar carries the same name. deleteLater only
    // queues the deletion, so the list of children stays intact during the loop.
    for (QObject* child : window->children())
        if (child->objectName() == QLatin1String("notice"))
            child->deleteLater();
    auto* bar = new NoticeBar(window, text, background);
    bar->show();
    QTimer::singleShot(durationMs, bar, [bar = QPointer<NoticeBar>(bar)] {
        if (bar)
            bar->deleteLater();
    });
}

} // namespace vorda
