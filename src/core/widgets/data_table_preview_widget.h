#pragma once

#include <optional>

#include <QFrame>

#include "core/models/table_data.h"

class QLabel;
class QPropertyAnimation;
class QStackedWidget;
class QTableView;
class QToolButton;

namespace vorda {

class ElidedLabel;
class TablePreviewModel;

// A read-only preview of the first rows of a table with its row and column
// colours. Model/view, so large tables scroll without building a widget per cell.
class DataTablePreviewWidget final : public QFrame {
    Q_OBJECT
public:
    explicit DataTablePreviewWidget(QWidget* parent = nullptr);
    DataTablePreviewWidget(TableData tableData, int maxRows, std::optional<QString> title = std::nullopt,
                           QWidget* parent = nullptr);

    // Replaces the table in place; the horizontal position starts again at 0.
    void setTableData(TableData tableData, int maxRows, std::optional<QString> title = std::nullopt);

    // In a window of its own the table takes all the height it is given
    // instead of fitting its rows.
    void setFillsHeight(bool fills);

    const TableData& tableData() const;
    int maxRows() const { return m_maxRows; }
    QString titleText() const;
    QString badgeText() const;
    bool isShowingEmptyText() const;

    TablePreviewModel* model() const { return m_model; }
    QTableView* tableView() const { return m_view; }
    QToolButton* scrollLeftButton() const { return m_leftButton; }
    QToolButton* scrollRightButton() const { return m_rightButton; }

    static constexpr int kScrollStep = 300;
    static constexpr int kScrollMs = 250;

private:
    // Negative scrolls left. Does nothing while the empty text is shown.
    void scrollHorizontal(int distance);
    void applyColors();
    void fitColumns();
    void fitHeight();

    int m_maxRows = 0;
    bool m_fillsHeight = false;
    std::optional<QString> m_title;
    bool m_colorsApplied = false;
    bool m_darkApplied = false;
    TablePreviewModel* m_model = nullptr;
    ElidedLabel* m_titleLabel = nullptr;
    QLabel* m_iconLabel = nullptr;
    QLabel* m_badge = nullptr;
    QToolButton* m_leftButton = nullptr;
    QToolButton* m_rightButton = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_emptyLabel = nullptr;
    QTableView* m_view = nullptr;
    QPropertyAnimation* m_scrollAnimation = nullptr;
};

} // namespace vorda
