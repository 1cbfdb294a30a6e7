/*
 * Declares a widget whose buttons and menu are kept as raw pointers, null until assigned, next to
 * references to the provider scope and the notifier. The actions that return a QCoro task can
 * suspend, for example while a file is being picked, and control is then back in the event loop
 * with the widget still usable. Both references have to stay valid for the widget's whole life,
 * since it holds them without owning them.
 */
#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QDialog;
class QMenu;
class QToolButton;
class QPushButton;
class QFrame;

namespace vorda {

class CertificateNotifier;
class ProviderScope;

// The bar over the designer: add elements, undo and redo, zoom, grid, the
// two side panels, the gallery, save and the template menu.
class CertificateToolbar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSavedNoticeMs = 2000;

    explicit CertificateToolbar(ProviderScope& scope, QWidget* parent = nullptr);

    // Hands out the member as it stands, so the result is null before the menu has been created.
    QMenu* templateMenu() const { return m_menu; }

    // The template menu's entries by value ("new", "manage", "save_as", "export",
    // "import", "export_pptx", "import_pptx").
    QCoro::Task<void> _runMenuAction(QString value);
    QCoro::Task<void> _addPicture();
    QCoro::Task<void> _addSignature();
    QCoro::Task<void> _handleSave();
    QDialog* _showSaveTemplateDialog(bool forceNew = false);
    QDialog* _showShortcutsDialog();
    QDialog* _showAddVariableDialog();
    QDialog* _openGallery();

private:
    QToolButton* _buildAddButton(const char* objectName, bool isHighlight = false);
    QToolButton* _buildIconButton(const char* objectName, int iconSize);
    QFrame* _buildSeparator(int margin);
    void _render();
    void _applyTheme();
    QCoro::Task<void> _exportTemplate();
    QCoro::Task<void> _importTemplate();
    QCoro::Task<void> _exportPptx();
    QCoro::Task<void> _importPptx();
    // The dialog is passed as a QPointer, which turns null if the dialog is destroyed while the
    // coroutine is suspended, so it must be tested again after each co_await. The name is passed
    // by value and thus lives in the coroutine frame, not in a caller's string that may be gone by
    // then.
    QCoro::Task<void> _saveFromDialog(QPointer<QDialog> dialog, QString name, bool asNew, bool viaSaveAsNewButton);
    void _notice(const QString& text, const QColor& color, int ms = 4000);
    void _failure(const QString& text);

    ProviderScope& m_scope;
    CertificateNotifier& m_notifier;
    QWidget* m_line = nullptr;
    QToolButton* m_addText = nullptr;
    QToolButton* m_addVariable = nullptr;
    QToolButton* m_addImage = nullptr;
    QToolButton* m_addPhoto = nullptr;
    QToolButton* m_addSignature = nullptr;
    QToolButton* m_addQr = nullptr;
    QToolButton* m_undo = nullptr;
    QToolButton* m_redo = nullptr;
    QToolButton* m_zoomOut = nullptr;
    QToolButton* m_zoomText = nullptr;
    QToolButton* m_zoomIn = nullptr;
    QToolButton* m_grid = nullptr;
    QToolButton* m_shortcuts = nullptr;
    QToolButton* m_layers = nullptr;
    QToolButton* m_properties = nullptr;
    QToolButton* m_gallery = nullptr;
    QToolButton* m_save = nullptr;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
};

} // namespace vorda
