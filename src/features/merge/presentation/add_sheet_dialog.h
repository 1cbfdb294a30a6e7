#pragma once

#include <optional>

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include "core/localization/app_strings.h"
#include "core/models/header_detection_result.h"
#include "core/models/parsed_file_model.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vorda {

class MergeTwoSheetsNotifier;
class SpinnerWidget;

// Adds sheets of one workspace file to the merge sources, all with one header
// row, and offers the header row that detection finds on the first ticked
// sheet. Drawn over the whole window on a scrim; a press on the scrim, Escape
// or Cancel closes it without changes.
class AddSheetDialog final : public QWidget {
    Q_OBJECT
public:
    AddSheetDialog(QWidget* window, MergeTwoSheetsNotifier& notifier, QList<ParsedFileModel> files, AppStrings strings);

    // For tests and for the page: what the dialog shows.
    QComboBox* fileBox() const { return m_fileBox; }
    QPushButton* selectAllButton() const { return m_selectAll; }
    QList<QCheckBox*> sheetBoxes() const { return m_sheetBoxes; }
    QLineEdit* headerRowField() const { return m_headerField; }
    QLabel* validMark() const { return m_validMark; }
    QFrame* bannerNotice() const { return m_notice; }
    QLabel* bannerText() const { return m_noticeText; }
    QPushButton* useRowButton() const { return m_useRow; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* addButton() const { return m_add; }
    QLabel* emptySheetsLabel() const { return m_noSheets; }
    const QStringList& tickedSheets() const { return m_ticked; }
    bool isDetecting() const { return m_detecting; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    const ParsedFileModel* chosenFile() const;
    void chooseFile(int index);
    void toggleSheet(const QString& name, bool ticked);
    void toggleAll();
    void rebuildSheets();
    void refresh();
    void runDetection();
    int fieldRow() const;
    QCoro::Task<void> detect(QString path, QString sheet, QString key);
    void addAndClose();
    void closeDialog();

    MergeTwoSheetsNotifier& m_notifier;
    QList<ParsedFileModel> m_files;
    AppStrings m_strings;
    int m_fileIndex = -1;
    QStringList m_ticked;
    std::optional<HeaderDetectionResult> m_result;
    bool m_detecting = false;
    std::optional<QString> m_lastKey;
    // The file and first ticked sheet the field belongs to; a typed row stays until they change.
    std::optional<QString> m_sourceKey;
    bool m_fieldTyped = false;
    bool m_closed = false;

    QFrame* m_panel = nullptr;
    QComboBox* m_fileBox = nullptr;
    QLabel* m_sheetLabel = nullptr;
    QPushButton* m_selectAll = nullptr;
    QWidget* m_sheetScroll = nullptr;
    QVBoxLayout* m_sheetList = nullptr;
    QList<QCheckBox*> m_sheetBoxes;
    QLabel* m_noSheets = nullptr;
    QLabel* m_headerLabel = nullptr;
    QLineEdit* m_headerField = nullptr;
    SpinnerWidget* m_spinner = nullptr;
    QLabel* m_validMark = nullptr;
    QFrame* m_notice = nullptr;
    QLabel* m_noticeText = nullptr;
    QPushButton* m_useRow = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_add = nullptr;
};

} // namespace vorda
