#pragma once

#include <QFrame>

#include "core/widgets/hidden_page_refresh.h"

class QLabel;
class QToolButton;

namespace vorda {

class CertificateCanvas;
class CertificateNotifier;
class ProviderScope;

// The generator's preview: the design canvas filled with the preview row,
// between a header with the row count and a row navigation bar.
class CertificateLivePreviewCard final : public QFrame {
    Q_OBJECT
public:
    explicit CertificateLivePreviewCard(ProviderScope& scope, QWidget* parent = nullptr);

    CertificateCanvas* canvas() const { return m_canvas; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void _onDesignChanged();
    void _render();

    ProviderScope& m_scope;
    CertificateNotifier& m_notifier;
    QLabel* m_eye = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_badge = nullptr;
    CertificateCanvas* m_canvas = nullptr;
    QToolButton* m_first = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_last = nullptr;
    QFrame* m_pill = nullptr;
    QLabel* m_pillText = nullptr;
    QLabel* m_pillName = nullptr;
    HiddenPageRefresh m_refresh; // edits met while hidden wait for the show
};

} // namespace vorda
