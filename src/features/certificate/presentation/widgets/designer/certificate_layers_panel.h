#pragma once

#include <QListWidget>
#include <QWidget>

class QLabel;
class QToolButton;

namespace vorda {

class CertificateNotifier;
class ProviderScope;

// The element list beside the canvas: last element first, with eye and lock
// buttons and drag to reorder.
class CertificateLayersPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 240;

    explicit CertificateLayersPanel(ProviderScope& scope, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    // The element ids as the rows show them, top first.
    QStringList rowIds() const;
    // A row dragged from display row oldDisplay and dropped at dropPosition (0…n).
    void _onRowDropped(int oldDisplay, int dropPosition);

private:
    void _render();
    QWidget* _buildRow(const QString& id);
    void _updateRow(QWidget* row, bool selected);

    ProviderScope& m_scope;
    CertificateNotifier& m_notifier;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    QToolButton* m_close = nullptr;
    QLabel* m_empty = nullptr;
    QListWidget* m_list = nullptr;
};

} // namespace vorda
