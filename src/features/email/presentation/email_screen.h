#pragma once

#include <QWidget>

class QLabel;

namespace vorda {

class ProviderScope;

// The mail-merge page. The shell makes it with no arguments and calls nothing on it.
class EmailScreen final : public QWidget {
    Q_OBJECT
public:
    explicit EmailScreen(ProviderScope& scope, QWidget* parent = nullptr);

private:
    void _refresh();

    ProviderScope& m_scope;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
};

} // namespace vorda
