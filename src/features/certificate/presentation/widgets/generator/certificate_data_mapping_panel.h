#pragma once

#include <functional>
#include <optional>

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>

#include "core/widgets/hidden_page_refresh.h"
#include "features/certificate/presentation/widgets/generator/certificate_export_dialog.h"

class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace vorda {

class CertificateNotifier;
class ProviderScope;

// The generator's left panel: data source, variable mapping, export settings
// and the export button. Everything it shows comes from the notifier; only
// the two text fields keep what the user typed.
class CertificateDataMappingPanel final : public QScrollArea {
    Q_OBJECT
public:
    using NavigateToTab = std::function<void(int)>;

    static const QString exportFolderTitle; // "Pilih Folder Tujuan Ekspor"

    CertificateDataMappingPanel(ProviderScope& scope, NavigateToTab onNavigateToTab, QWidget* parent = nullptr);

    // True from the export button's press until the run it started returned.
    bool isRunInFlight() const { return m_runInFlight; }
    QPushButton* exportButton() const { return m_exportButton; }
    // The dialog of the last export, while it is open.
    CertificateExportDialog* exportDialog() const { return m_dialog; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct VariableRow {
        QWidget* row = nullptr;
        QFrame* chip = nullptr;
        QLabel* chipIcon = nullptr;
        QLabel* chipText = nullptr;
        QComboBox* columns = nullptr;
    };

    void build();
    QFrame* _card(QLabel** title);
    void _onDesignChanged();
    void _render();
    void _renderSource();
    void _renderMappings();
    void _renderExportSettings();
    void _fillColumns(QComboBox* combo, const QStringList& columns);
    QCoro::Task<std::optional<QString>> _pickFolder();
    QCoro::Task<void> _chooseFolder();
    QCoro::Task<void> _handleExport();

    ProviderScope& m_scope;
    CertificateNotifier& m_notifier;
    NavigateToTab m_onNavigateToTab;
    bool m_runInFlight = false;
    HiddenPageRefresh m_refresh; // edits met while hidden wait for the show
    QPointer<CertificateExportDialog> m_dialog;

    QLabel* m_sourceTitle = nullptr;
    QFrame* m_notice = nullptr;
    QPushButton* m_openFiles = nullptr;
    QWidget* m_sourceFields = nullptr;
    QLabel* m_sheetLabel = nullptr;
    QComboBox* m_sheet = nullptr;
    QStringList m_sheetIds;
    QLabel* m_headerRowLabel = nullptr;
    QLineEdit* m_headerRow = nullptr;
    QLabel* m_totalLabel = nullptr;
    QLabel* m_rowCount = nullptr;

    QLabel* m_mappingTitle = nullptr;
    QPushButton* m_autoMap = nullptr;
    QLabel* m_mappingDesc = nullptr;
    QLabel* m_noVariables = nullptr;
    QWidget* m_rowsBox = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QStringList m_variables;
    QStringList m_columns;
    QHash<QString, VariableRow> m_rows;

    QLabel* m_exportTitle = nullptr;
    QLabel* m_modeLabel = nullptr;
    QButtonGroup* m_modes = nullptr;
    QRadioButton* m_modeButtons[3] = {nullptr, nullptr, nullptr};
    QWidget* m_patternBox = nullptr;
    QLabel* m_patternLabel = nullptr;
    QLineEdit* m_pattern = nullptr;
    QLabel* m_outputLabel = nullptr;
    QLabel* m_outputBox = nullptr;
    QPushButton* m_chooseFolder = nullptr;
    QPushButton* m_exportButton = nullptr;
};

} // namespace vorda
