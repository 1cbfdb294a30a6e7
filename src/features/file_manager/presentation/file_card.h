#pragma once

#include <functional>

#include <QFrame>
#include <QList>
#include <QPushButton>

#include "core/models/parsed_file_model.h"

class QLabel;
class QToolButton;

namespace vorda {

class AppStrings;
class ElidedLabel;
class FlowLayout;

// One sheet of a file card: name and size, opens the editor on that sheet.
class SheetChip final : public QPushButton {
    Q_OBJECT
public:
    explicit SheetChip(QWidget* parent = nullptr);
    void setSheet(const TableData& sheet, const AppStrings& strings);
    QString nameText() const;
    QString dimensionsText() const;
    void applyColors();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    QLabel* m_tabIcon = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_dimensions = nullptr;
    QLabel* m_openIcon = nullptr;
};

// One loaded file on the file manager page. Cards are reused as the list
// changes, so a click handler never outlives its widget.
class FileCard final : public QFrame {
    Q_OBJECT
public:
    explicit FileCard(QWidget* parent = nullptr);

    // The editor is asked for with a sheet index, or none for the first sheet.
    std::function<void(int fileIndex, int sheetIndex)> onOpenEditor;
    std::function<void(int fileIndex)> onRemove;

    void setFile(const ParsedFileModel& file, int index, const AppStrings& strings);
    int fileIndex() const { return m_index; }
    bool isCsv() const { return m_isCsv; }
    QString nameText() const;
    QString detailsText() const;
    // True when the file was not found on disk at the last setFile.
    bool isMissing() const;
    QPushButton* editorButton() const { return m_editorButton; }
    QToolButton* removeButton() const { return m_removeButton; }
    QList<SheetChip*> visibleChips() const;
    void applyColors();

private:
    int m_index = -1;
    bool m_isCsv = false;
    QLabel* m_kindIcon = nullptr;
    ElidedLabel* m_name = nullptr;
    QLabel* m_details = nullptr;
    QLabel* m_missing = nullptr;
    QPushButton* m_editorButton = nullptr;
    QToolButton* m_removeButton = nullptr;
    QWidget* m_chipArea = nullptr;
    FlowLayout* m_chipLayout = nullptr;
    QList<SheetChip*> m_chips;
};

} // namespace vorda
