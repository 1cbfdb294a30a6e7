#pragma once

#include <QHash>
#include <QListWidget>
#include <QWidget>

#include "features/certificate/models/certificate_element.h"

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
    // How long one turn of the event loop may spend making rows out of view,
    // and, in a list longer than kRowsAtOnce, rows in view past the selected one.
    static constexpr qint64 kMarginTurnMs = 15;
    static constexpr qint64 kViewTurnMs = 10;
    static constexpr int kRowsAtOnce = 200;

    explicit CertificateLayersPanel(ProviderScope& scope, QWidget* parent = nullptr);

    QListWidget* list() const { return m_list; }
    // The element ids as the rows show them, top first.
    QStringList rowIds() const;
    // A row dragged from display row oldDisplay and dropped at dropPosition (0…n).
    void _onRowDropped(int oldDisplay, int dropPosition);

private:
    // What a row shows; a row is restyled only when this changes.
    struct RowLook {
        bool selected = false;
        CertificateElementType type = CertificateElementType::text;
        QString label;
        bool visible = true;
        bool locked = false;
        int width = 0;
        quint64 generation = 0;
        bool operator==(const RowLook&) const = default;
    };

    void _render();
    void _onViewChanged();
    void _restyle(); // theme or language changed: every row is drawn afresh
    QWidget* _buildRow(const QString& id);
    void _updateRow(QWidget* row, const CertificateElement& element, bool selected);
    // Rows get their widgets only once they come into view, so a design of
    // thousands of elements costs the rows on screen, not all of them.
    void _showVisibleRows();

    ProviderScope& m_scope;
    CertificateNotifier& m_notifier;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_count = nullptr;
    QToolButton* m_close = nullptr;
    QLabel* m_empty = nullptr;
    QListWidget* m_list = nullptr;
    QHash<QString, const CertificateElement*> m_byId; // valid during one render
    QHash<QWidget*, RowLook> m_looks;
    quint64 m_generation = 0;
    bool m_rendering = false;
    bool m_marginsPending = false; // a later turn makes the rows around the view
    bool m_fillingMargins = false;
};

} // namespace vorda
