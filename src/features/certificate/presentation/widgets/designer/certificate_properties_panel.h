#pragma once

#include <QCoroTask>
#include <QList>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include "features/certificate/presentation/widgets/designer/certificate_element_properties.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vorda {

class CertificateColorSwatch;
class CertificateNotifier;
class ProviderScope;

// The column right of the canvas: the page settings with nothing selected,
// else the selected element's editor.
class CertificatePropertiesPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static const QStringList kBackgroundColors;

    explicit CertificatePropertiesPanel(ProviderScope& scope, QWidget* parent = nullptr);

    // The editor of the selected element, or null on the page settings.
    CertificateElementEditor* editor() const { return m_editor; }
    QWidget* pageSettings() const { return m_page; }

    QCoro::Task<void> _pickBackground();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Builds the editor of one kind not built yet, then asks for a turn for
    // the next: the first selection of a kind then only fills its editor.
    void _prebuildEditor();
    void _buildHeader(QVBoxLayout* column);
    QWidget* _buildCanvasProperties();
    void _render();

    ProviderScope& m_scope;
    CertificateNotifier& m_notifier;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QToolButton* m_lock = nullptr;
    QToolButton* m_duplicate = nullptr;
    QToolButton* m_delete = nullptr;
    QToolButton* m_close = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_body = nullptr;
    QWidget* m_page = nullptr;
    QPointer<CertificateElementEditor> m_editor;
    // One editor per kind, kept hidden while another shows: building one costs
    // far more than filling it.
    QHash<int, QPointer<CertificateElementEditor>> m_editors;
    bool m_prebuilding = false;
    QPointer<CertificateElementEditor> m_unpolished; // made ahead, styled on the next turn
    QLabel* m_paperLabel = nullptr;
    QComboBox* m_paper = nullptr;
    QLabel* m_orientationLabel = nullptr;
    QButtonGroup* m_orientation = nullptr;
    QList<CertificateColorSwatch*> m_swatches;
    QPushButton* m_pickBackground = nullptr;
    QPushButton* m_removeBackground = nullptr;
};

} // namespace vorda
