/*
 * Declares the three cards that MergeScreen stacks below its mode sections: where the output goes,
 * which extra settings apply, and how the merged table looks. Each is a plain QWidget that keeps
 * pointers to the controls inside it and hands them out through accessors. MergeScreen passes the
 * same MergePageInputs to each refresh(), so one pass brings the three in line with one state.
 */
#pragma once

#include <QList>
#include <QWidget>

#include <QCoroTask>

#include "features/merge/presentation/merge_page_widgets.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vorda {

class DataTablePreviewWidget;

// The destination card: output format, target workbook, names and folder.
class DestinationCard final : public QWidget {
    Q_OBJECT
public:
    // The two name fields belong to the page, which keeps them across builds.
    DestinationCard(QLineEdit* sheetNameField, QLineEdit* fileNameField, QWidget* parent = nullptr);
    // The inputs hold references only, and MergeScreen fills them with a strings object local to
    // its own refresh(), so neither the struct nor that reference may be kept after the call.
    void refresh(const MergePageInputs& in);

    CollapsibleCard* card() const { return m_card; }
    QComboBox* targetBox() const { return m_target; }
    QWidget* fileNameRow() const { return m_fileNameBox; }
    QWidget* folderRow() const { return m_folderBox; }
    QLineEdit* folderField() const { return m_folder; }
    QPushButton* folderButton() const { return m_pickFolder; }

    // Static, so the line can be worked out from the inputs alone, without a card.
    static QString summaryLine(const MergePageInputs& in);

private:
    // A coroutine: control can go back to the event loop while it is suspended, so state read
    // before a suspension may have changed after it.
    QCoro::Task<void> pickFolder();

    // Null at first, because the constructor is given no notifier; refresh() receives one in its
    // inputs.
    MergeTwoSheetsNotifier* m_notifier = nullptr;
    CollapsibleCard* m_card = nullptr;
    QLabel* m_targetLabel = nullptr;
    QComboBox* m_target = nullptr;
    QLabel* m_sheetNameLabel = nullptr;
    QLineEdit* m_sheetName = nullptr;
    QWidget* m_fileNameBox = nullptr;
    QLabel* m_fileNameLabel = nullptr;
    QLineEdit* m_fileName = nullptr;
    QWidget* m_folderBox = nullptr;
    QLabel* m_folderLabel = nullptr;
    QLineEdit* m_folder = nullptr;
    QPushButton* m_pickFolder = nullptr;
};

// The additional settings: audit columns, duplicates, blank rows.
class AdvancedSettingsCard final : public QWidget {
    Q_OBJECT
public:
    explicit AdvancedSettingsCard(QWidget* parent = nullptr);
    void refresh(const MergePageInputs& in);

    CollapsibleCard* card() const { return m_card; }
    QCheckBox* sourceFileBox() const { return m_sourceFile; }
    QCheckBox* sourceSheetBox() const { return m_sourceSheet; }
    QCheckBox* duplicatesBox() const { return m_duplicates; }
    QWidget* ruleRow() const { return m_ruleRow; }
    QPushButton* keepFirstChip() const { return m_keepFirst; }
    QPushButton* keepLastChip() const { return m_keepLast; }
    QCheckBox* blankRowsBox() const { return m_blankRows; }

private:
    MergeTwoSheetsNotifier* m_notifier = nullptr;
    CollapsibleCard* m_card = nullptr;
    QCheckBox* m_sourceFile = nullptr;
    QCheckBox* m_sourceSheet = nullptr;
    QCheckBox* m_duplicates = nullptr;
    QWidget* m_ruleRow = nullptr;
    QLabel* m_ruleLabel = nullptr;
    QPushButton* m_keepFirst = nullptr;
    QPushButton* m_keepLast = nullptr;
    QCheckBox* m_blankRows = nullptr;
};

// The live preview of the merged table.
class LivePreviewCard final : public QWidget {
    Q_OBJECT
public:
    explicit LivePreviewCard(QWidget* parent = nullptr);
    void refresh(const MergePageInputs& in);

    CollapsibleCard* card() const { return m_card; }
    DataTablePreviewWidget* preview() const { return m_preview; }
    QLabel* noteText() const { return m_note; }

private:
    CollapsibleCard* m_card = nullptr;
    DataTablePreviewWidget* m_preview = nullptr;
    QLabel* m_noteIcon = nullptr;
    QLabel* m_note = nullptr;
    // Untyped, so the address can be compared with another but the rows cannot be read through it.
    const void* m_shownRows = nullptr;
    QString m_shownName;
    // A real count is never negative, so -1 differs from each of them, 0 included.
    qsizetype m_shownCount = -1;
};

} // namespace vorda
