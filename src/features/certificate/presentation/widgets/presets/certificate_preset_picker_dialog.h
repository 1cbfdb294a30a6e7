/*
 * Declares the dialog in which a template or preset is chosen for the designer. It keeps
 * references to the scope and the notifier, so both must outlive it.
 */
#pragma once

#include <QCoroTask>
#include <QDialog>

class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace vorda {

class CertificateNotifier;
struct CertificateTemplate;
struct CertificatePreset;
class ProviderScope;

// The gallery of saved templates and built-in presets.
class CertificatePresetPickerDialog final : public QDialog {
    Q_OBJECT
public:
    explicit CertificatePresetPickerDialog(ProviderScope& scope, QWidget* parent = nullptr);

    int currentTab() const;
    void setCurrentTab(int tab);

    void _openTemplate(const CertificateTemplate& tmpl);
    void _usePreset(const CertificatePreset& preset);
    // By value, so the template outlives its card while the coroutine waits.
    QCoro::Task<void> _exportTemplate(CertificateTemplate tmpl);
    // Asks first; the answer dialog is returned so tests can answer it.
    QDialog* _confirmDelete(const CertificateTemplate& tmpl);
    QCoro::Task<void> _importFile();

private:
    void _buildSavedTemplatesTab();
    void _buildPresetsTab();
    void _render();
    QWidget* _savedCard(const CertificateTemplate& tmpl, QWidget* parent);

    ProviderScope& m_scope;
    CertificateNotifier& m_notifier;
    // Indexed like m_pages: 0 for saved templates, 1 for presets.
    QToolButton* m_tabs[2] = {nullptr, nullptr};
    QStackedWidget* m_pages = nullptr;
    QWidget* m_savedEmpty = nullptr;
    QWidget* m_savedList = nullptr;
    // Its last item is a stretch, not a card.
    QVBoxLayout* m_savedColumn = nullptr;
    QWidget* m_presetList = nullptr;
};

} // namespace vorda
