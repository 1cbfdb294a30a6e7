#pragma once

#include <functional>

#include <QWidget>

class QLabel;
class QPushButton;
class QFrame;

namespace vorda {

class ProviderScope;

// The certificate page. Its data panel sends the user to the file manager
// while the workspace holds no sheet.
class CertificateScreen final : public QWidget {
    Q_OBJECT
public:
    using NavigateToTab = std::function<void(int)>;

    CertificateScreen(ProviderScope& scope, NavigateToTab onNavigateToTab, QWidget* parent = nullptr);

private:
    bool _workspaceHasSheets() const;
    void _refresh();

    ProviderScope& m_scope;
    NavigateToTab m_onNavigateToTab;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_sourceTitle = nullptr;
    QFrame* m_notice = nullptr;
    QPushButton* m_openFiles = nullptr;
};

} // namespace vorda
