/*
 * Declares the history page, which keeps pointers to its widgets so that texts and colours can be
 * rewritten in place after the layout is built.
 */
#pragma once

#include <QList>
#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace vorda {

class HistoryCard;
class ProviderScope;

// The activity history: filter chips, search, one card per entry, and
// clearing after a confirmation.
class HistoryScreen final : public QWidget {
    Q_OBJECT
public:
    explicit HistoryScreen(ProviderScope& scope, QWidget* parent = nullptr);
    ~HistoryScreen() override;

    // In display order; surplus cards kept for reuse are left out.
    QList<HistoryCard*> visibleCards() const;

private:
    void buildLayout();
    void applyColors();
    void refresh();
    void _showClearAllConfirmDialog();

    // Not owned; has to outlive the screen.
    ProviderScope& m_scope;
    QLabel* m_headerIcon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_clearButton = nullptr;
    // Parallel to the filter table in the source file.
    QList<QPushButton*> m_filterChips;
    QLineEdit* m_search = nullptr;
    QAction* m_searchAction = nullptr;
    QStackedWidget* m_body = nullptr;
    QWidget* m_emptyState = nullptr;
    QLabel* m_emptyIcon = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptyText = nullptr;
    QWidget* m_listPage = nullptr;
    QVBoxLayout* m_cardsLayout = nullptr;
    // Reuse pool, possibly longer than the list on display.
    QList<HistoryCard*> m_cards;
};

} // namespace vorda
