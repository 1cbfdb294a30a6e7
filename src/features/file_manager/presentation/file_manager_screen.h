#pragma once

#include <functional>

#include <QList>
#include <QWidget>

#include <QCoroTask>

class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vorda {

class AppStrings;
class DropZoneWidget;
class FileCard;
class ProviderScope;
class SpinnerWidget;

// The first page: fills the workspace by drop or picker, lists the loaded
// files with their sheets, and leads on to the feature pages.
class FileManagerScreen final : public QWidget {
    Q_OBJECT
public:
    FileManagerScreen(ProviderScope& scope, std::function<void(int)> onNavigateToTab, QWidget* parent = nullptr);
    ~FileManagerScreen() override;

protected:
    // Files may be deleted while the page is away: each showing looks again.
    void showEvent(QShowEvent* event) override;

private:
    void buildLayout();
    void applyColors();
    void refresh();
    QCoro::Task<void> pickFiles();
    void openEditor(int fileIndex, int sheetIndex);

    ProviderScope& m_scope;
    std::function<void(int)> m_onNavigateToTab;

    QLabel* m_title = nullptr;
    QLabel* m_countBadge = nullptr;
    QLabel* m_subtitle = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_clearButton = nullptr;
    QFrame* m_errorBox = nullptr;
    QLabel* m_errorIcon = nullptr;
    QLabel* m_errorText = nullptr;
    DropZoneWidget* m_dropZone = nullptr;
    SpinnerWidget* m_spinner = nullptr;
    QWidget* m_listSection = nullptr;
    QLabel* m_listHeader = nullptr;
    QLabel* m_sheetTotal = nullptr;
    QVBoxLayout* m_cardsLayout = nullptr;
    QList<FileCard*> m_cards;
    QFrame* m_callout = nullptr;
    QLabel* m_calloutIcon = nullptr;
    QLabel* m_calloutTitle = nullptr;
    QLabel* m_calloutSubtitle = nullptr;
    QList<QPushButton*> m_navButtons;
};

} // namespace vorda
