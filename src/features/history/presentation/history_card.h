#pragma once

#include <functional>

#include <QFrame>

#include "features/history/models/history_item.h"

class QLabel;
class QPushButton;
class QToolButton;

namespace vorda {

class AppStrings;

// The card text of an activity kind, by interface language.
QString activityKindLabel(ActivityType type, bool indonesian);
// "dd MMM yyyy, HH:mm:ss" in local time with English month names.
QString historyDateText(const QDateTime& timestamp);
// Whether the output file gets the editor button (.xlsx, .xls, .csv in any case).
bool opensInSheetEditor(const QString& path);

// One history entry. Cards are reused as the list changes.
class HistoryCard final : public QFrame {
    Q_OBJECT
public:
    explicit HistoryCard(QWidget* parent = nullptr);

    std::function<void(const QString& path)> onOpenEditor;
    std::function<void(const QString& path)> onOpenFile;
    std::function<void(const QString& folder)> onOpenFolder;
    std::function<void(const QString& id)> onDelete;

    void setItem(const HistoryItem& item, const AppStrings& strings);
    const HistoryItem& item() const { return m_item; }
    void applyColors();

    QString kindText() const;
    QString dateText() const;
    QString statusText() const;
    QString titleText() const;
    QString descriptionText() const;
    QPushButton* editorButton() const { return m_editorButton; }
    QPushButton* openFileButton() const { return m_openFileButton; }
    QPushButton* openFolderButton() const { return m_openFolderButton; }
    QToolButton* deleteButton() const { return m_deleteButton; }
    bool hasActionRow() const;

private:
    HistoryItem m_item;
    QLabel* m_kindIcon = nullptr;
    QLabel* m_kind = nullptr;
    QLabel* m_date = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    QWidget* m_actions = nullptr;
    QPushButton* m_editorButton = nullptr;
    QPushButton* m_openFileButton = nullptr;
    QPushButton* m_openFolderButton = nullptr;
    QToolButton* m_deleteButton = nullptr;
};

} // namespace vorda
