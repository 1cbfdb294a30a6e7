/*
 * Declares the source-picking parts of the merge page: one frame lists sources singly for append
 * mode, another offers whole files or the whole workspace for batch consolidation, and a
 * drop-aware widget holds the append entries. Both frames take their data through refresh() with
 * the same MergePageInputs and hand out their child widgets through getters. Reorder and add
 * requests leave through std::function members.
 */
#pragma once

#include <QFrame>
#include <QList>

#include "features/merge/presentation/merge_page_widgets.h"

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vorda {

// Named here without its header because BatchSection holds only a pointer to it; code that uses
// the layout needs the full definition.
class FlowLayout;

// The ordered source entries of the append section; an entry dragged by its
// handle and dropped elsewhere reorders the sources.
class SourceListWidget final : public QWidget {
    Q_OBJECT
public:
    explicit SourceListWidget(QWidget* parent = nullptr);
    QVBoxLayout* entries() const { return m_layout; }
    // Position among the entries that a drop at `y` stands for (0..count).
    int dropIndexAt(int y) const;
    // Starts empty, and calling an empty std::function throws, so it has to be set or tested
    // before a call. Positions from dropIndexAt() are gaps between entries: three entries give
    // four of them, 0 to 3, where 3 means after the last.
    std::function<void(int oldIndex, int newIndex)> onReorder;

    static const QString mimeType;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QVBoxLayout* m_layout = nullptr;
};

// Mode append: the sources one by one, with the header comparison below.
class AppendSection final : public QFrame {
    Q_OBJECT
public:
    explicit AppendSection(QWidget* parent = nullptr);
    void refresh(const MergePageInputs& in);

    QPushButton* addButton() const { return m_add; }
    QPushButton* clearButton() const { return m_clear; }
    SourceListWidget* sourceList() const { return m_list; }
    QFrame* emptyBox() const { return m_empty; }
    QFrame* comparisonBox() const { return m_comparison; }
    QLabel* commonChip() const { return m_commonChip; }
    QLabel* extraChip() const { return m_extraChip; }
    // Returned by value, so the caller holds a snapshot that does not follow later changes to the
    // member list.
    QList<QToolButton*> editButtons() const { return m_editButtons; }
    QList<QToolButton*> removeButtons() const { return m_removeButtons; }

    std::function<void()> onAddSheet;

private:
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_clear = nullptr;
    QFrame* m_empty = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptySubtitle = nullptr;
    SourceListWidget* m_list = nullptr;
    QFrame* m_comparison = nullptr;
    QLabel* m_comparisonTitle = nullptr;
    QLabel* m_commonChip = nullptr;
    QLabel* m_extraChip = nullptr;
    QList<QToolButton*> m_editButtons;
    QList<QToolButton*> m_removeButtons;
    QList<SheetSourceConfig> m_shownSources;
    AppLanguage m_shownLanguage = AppLanguage::id;
    bool m_shownDark = false;
};

// Mode batch consolidation: whole files or the whole workspace at once.
class BatchSection final : public QFrame {
    Q_OBJECT
public:
    explicit BatchSection(QWidget* parent = nullptr);
    void refresh(const MergePageInputs& in);

    QPushButton* workspaceButton() const { return m_all; }
    QList<QPushButton*> fileButtons() const { return m_fileButtons; }
    QList<QToolButton*> fileEditButtons() const { return m_fileEditors; }
    QLabel* infoText() const { return m_info; }
    QPushButton* resetButton() const { return m_reset; }

private:
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_desc = nullptr;
    QWidget* m_buttonsBox = nullptr;
    FlowLayout* m_buttons = nullptr;
    QPushButton* m_all = nullptr;
    QList<QPushButton*> m_fileButtons;
    QList<QToolButton*> m_fileEditors;
    QFrame* m_infoBox = nullptr;
    QLabel* m_info = nullptr;
    QPushButton* m_reset = nullptr;
    QStringList m_shownShape;

    void rebuildButtons(const MergePageInputs& in);
};

} // namespace vorda
