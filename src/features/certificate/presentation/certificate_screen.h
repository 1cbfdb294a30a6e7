#pragma once

#include <functional>

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QDialog;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QKeyEvent;

namespace vorda {

class CertificateCanvas;
class ElidedLabel;
class CertificateNotifier;
class ProviderScope;

// The certificate page: a header with the template name and the mode switch,
// then the designer (toolbar, layers, canvas, properties) or the generator.
class CertificateScreen final : public QWidget {
    Q_OBJECT
public:
    using NavigateToTab = std::function<void(int)>;

    static constexpr int kSavedNoticeMs = 2000;

    CertificateScreen(ProviderScope& scope, NavigateToTab onNavigateToTab, QWidget* parent = nullptr);
    ~CertificateScreen() override;

    // The designer's focus area; its subtree gets the designer's keys.
    QWidget* designer() const { return m_designer; }
    CertificateCanvas* canvas() const { return m_canvas; }
    // Places the next parts of the designer fill.
    QWidget* toolbarSlot() const { return m_toolbarSlot; }
    QWidget* layersSlot() const { return m_layersSlot; }
    QWidget* propertiesSlot() const { return m_propertiesSlot; }
    QWidget* generator() const { return m_generator; }

    // Returns whether the key was handled.
    bool _handleDesignerKeyEvent(QKeyEvent* event);
    bool _isTyping() const;
    QDialog* _showSaveTemplateDialog();
    QDialog* _showRenameTemplateDialog();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _buildHeader();
    QWidget* _buildDesignerMode();
    QWidget* _buildGeneratorMode();
    void _refresh();
    void _refreshTheme();
    QCoro::Task<void> _saveFromKeyboard();
    QCoro::Task<void> _saveFromDialog(QPointer<QDialog> dialog, QString name, bool wasPreset);

    ProviderScope& m_scope;
    CertificateNotifier& m_notifier;
    NavigateToTab m_onNavigateToTab;
    QFrame* m_header = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_nameChip = nullptr;
    ElidedLabel* m_subtitle = nullptr;
    QButtonGroup* m_modeGroup = nullptr;
    QToolButton* m_modeButtons[2] = {nullptr, nullptr};
    QStackedWidget* m_body = nullptr;
    QWidget* m_designer = nullptr;
    QWidget* m_toolbarSlot = nullptr;
    QWidget* m_layersSlot = nullptr;
    QWidget* m_propertiesSlot = nullptr;
    CertificateCanvas* m_canvas = nullptr;
    QWidget* m_generator = nullptr;
    int m_shownTab = -1;
};

} // namespace vorda
