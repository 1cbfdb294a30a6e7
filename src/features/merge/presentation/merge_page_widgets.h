#pragma once

#include <functional>

#include <QAbstractButton>
#include <QFrame>
#include <QPushButton>

#include "core/localization/app_strings.h"
#include "features/merge/models/merge_config.h"

class QHBoxLayout;
class QLabel;
class QLayout;
class QVariantAnimation;
class QVBoxLayout;

namespace vorda {

class AppStrings;
class ElidedLabel;
class MergeTwoSheetsNotifier;
class ProviderScope;
struct MergeTwoSheetsState;
struct WorkspaceFilesState;

// What every section of the Merge page reads on a refresh.
struct MergePageInputs {
    ProviderScope& scope;
    MergeTwoSheetsNotifier& notifier;
    const MergeTwoSheetsState& state;
    const WorkspaceFilesState& workspace;
    const AppStrings& strings;
};

QLabel* mergeLabel(QWidget* parent, const char* objectName, const char* role = nullptr);
// Deletes the layout's items later, so a widget handling a click survives.
void clearLayoutLater(QLayout* layout);
// A checkable chip button styled by the page sheet.
QPushButton* chipButton(QWidget* parent, const QString& text, bool checked);

// The top of a section card: its padding and a row of icon and title that the
// caller may add to before putting it in the body.
struct SectionCardTop {
    QVBoxLayout* body = nullptr;
    QHBoxLayout* titleRow = nullptr;
    QLabel* icon = nullptr;
    QLabel* title = nullptr;
};
SectionCardTop sectionCardTop(QFrame* card, const char* objectName, const char* titleName, int spacing);

// A highlight of 0..1 that follows the owner's selection; the animation
// repaints the owner as it runs.
QVariantAnimation* highlightAnimation(QWidget* owner, qreal& highlight, int durationMs);
// Runs the highlight towards the new selection, or sets it at once while hidden.
void moveHighlight(QVariantAnimation* animation, qreal& highlight, bool selected, bool visible);

// A card with a clickable header (icon, title, one-line subtitle, chevron)
// and a body that the header shows or hides.
class CollapsibleCard final : public QFrame {
    Q_OBJECT
public:
    CollapsibleCard(const char* objectName, bool expanded, QWidget* parent = nullptr);

    QWidget* body() const { return m_body; }
    QPushButton* header() const { return m_header; }
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void setTexts(const QString& title, const QString& subtitle);
    void setIcon(const QPixmap& pixmap);
    QString subtitleText() const;

private:
    QPushButton* m_header = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    ElidedLabel* m_subtitle = nullptr;
    QLabel* m_chevron = nullptr;
    QWidget* m_body = nullptr;
    bool m_expanded = false;
};

// One of the three mode tabs: a painted picture of its mode, a title and a
// two-line subtitle; the selected tab is raised and tinted, animated.
class ModeTab final : public QAbstractButton {
    Q_OBJECT
public:
    ModeTab(MergeMode mode, QWidget* parent = nullptr);
    MergeMode mode() const { return m_mode; }
    void setTexts(const QString& title, const QString& subtitle);
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QString title() const { return m_title; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintPicture(QPainter& p, const QRectF& box, bool colored) const;

    MergeMode m_mode;
    QString m_title;
    QString m_subtitle;
    bool m_selected = false;
    qreal m_highlight = 0.0;
    QVariantAnimation* m_animation = nullptr;
};

} // namespace vorda
