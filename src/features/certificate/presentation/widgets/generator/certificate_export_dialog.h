#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace vorda {

class CertificateNotifier;
class ProviderScope;

// The modal view of one export run: progress with cancel, then the success
// or failure view. It cannot be closed while the state says it is exporting.
class CertificateExportDialog final : public QDialog {
    Q_OBJECT
public:
    explicit CertificateExportDialog(ProviderScope& scope, QWidget* parent = nullptr);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    void _onStateChanged();
    void _render();

    ProviderScope& m_scope;
    QTimer* m_frame = nullptr; // progress is drawn at most once a frame
    int m_shownView = -1;
    CertificateNotifier& m_notifier;
    QLabel* m_titleIcon = nullptr;
    QLabel* m_title = nullptr;
    QWidget* m_progressView = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_percent = nullptr;
    QFrame* m_resultBox = nullptr;
    QLabel* m_resultText = nullptr;
    QLabel* m_resultPath = nullptr;
    QWidget* m_openRow = nullptr;
    QPushButton* m_openFile = nullptr;
    QPushButton* m_openFolder = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
};

} // namespace vorda
