#pragma once

#include <QCoroTask>
#include <QList>
#include <QWidget>

#include "features/certificate/models/certificate_element.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace vorda {

class CertificateColorSwatch;
class CertificateNotifier;
class CertificateNumberField;
class CertificatePropertyTextField;
class ProviderScope;

// The properties of one selected element, in the sections its type uses.
// Made for one element type; updated in place, and retargeted to another
// element of that type when the selection moves.
class CertificateElementEditor final : public QWidget {
    Q_OBJECT
public:
    static const QStringList kFontFamilies;
    static const QStringList kTextColors;

    CertificateElementEditor(ProviderScope& scope, QString elementId, QWidget* parent = nullptr);
    // An editor of `type` showing no element yet (setElementId points it at one).
    CertificateElementEditor(ProviderScope& scope, CertificateElementType type, QWidget* parent = nullptr);

    const QString& elementId() const { return m_id; }
    CertificateElementType type() const { return m_type; }
    // The section letters shown, in order ("A", "G", "H" for text).
    QStringList sections() const;
    void render();
    // Shows another element of the same type in the same widgets (cheaper than
    // a new editor); any buffer of the previous element is dropped.
    void setElementId(const QString& elementId);

    QCoro::Task<void> _pickImage();
    QCoro::Task<void> _pickFolder();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _build();
    std::optional<CertificateElement> _element() const;
    void _update(CertificateElement::Changes changes);
    // A keystroke in a field: one undo step per burst of typing in it.
    void _typed(const QString& field, CertificateElement::Changes changes);
    QWidget* _section(const char* letter);
    QLabel* _label(const QString& text, QWidget* parent);
    void _buildText(bool signature);
    void _buildVariable();
    void _buildQr();
    void _buildPhoto();
    void _buildImage();
    void _buildSignatureImage();
    void _buildTypography();
    void _buildGeometry();
    QComboBox* _fitCombo(QWidget* parent);
    void _renderFit(QComboBox* combo, const CertificateElement& e, bool english);

    ProviderScope& m_scope;
    CertificateNotifier& m_notifier;
    QString m_id;
    CertificateElementType m_type;
    bool m_typing = false;
    QVBoxLayout* m_column = nullptr;
    QList<QWidget*> m_sections;
    // Which controls exist depends on the type; absent ones stay null.
    QLabel* m_textLabel = nullptr;
    CertificatePropertyTextField* m_textField = nullptr;
    QLabel* m_variableLabel = nullptr;
    CertificatePropertyTextField* m_variableField = nullptr;
    QLabel* m_qrLabel = nullptr;
    CertificatePropertyTextField* m_qrField = nullptr;
    QLabel* m_insertCaption = nullptr;
    QWidget* m_qrChips = nullptr;
    QLabel* m_qrPreview = nullptr;
    QLabel* m_qrPreviewCaption = nullptr;
    QLabel* m_photoLabel = nullptr;
    CertificatePropertyTextField* m_photoField = nullptr;
    QWidget* m_photoChips = nullptr;
    QLabel* m_photoDirLabel = nullptr;
    QLabel* m_folderText = nullptr;
    QPushButton* m_folderButton = nullptr;
    QToolButton* m_folderReset = nullptr;
    QLabel* m_fitLabel = nullptr;
    QComboBox* m_fit = nullptr;
    QLabel* m_fallbackLabel = nullptr;
    QPushButton* m_pickImage = nullptr;
    QPushButton* m_clearImage = nullptr;
    QFrame* m_statusCard = nullptr;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_statusTitle = nullptr;
    QLabel* m_statusText = nullptr;
    QPushButton* m_switchType = nullptr;
    QLabel* m_fontLabel = nullptr;
    QComboBox* m_font = nullptr;
    QLabel* m_sizeLabel = nullptr;
    QLabel* m_sizeText = nullptr;
    QSlider* m_size = nullptr;
    QToolButton* m_bold = nullptr;
    QToolButton* m_italic = nullptr;
    QButtonGroup* m_align = nullptr;
    QCheckBox* m_autoShrink = nullptr;
    QLabel* m_autoShrinkTitle = nullptr;
    QLabel* m_colorLabel = nullptr;
    QList<CertificateColorSwatch*> m_colors;
    QLabel* m_geometryLabel = nullptr;
    CertificateNumberField* m_fields[4] = {nullptr, nullptr, nullptr, nullptr};
    QPushButton* m_centreH = nullptr;
    QPushButton* m_centreV = nullptr;
    QStringList m_chipNames;
};

} // namespace vorda
