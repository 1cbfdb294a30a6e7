#pragma once

#include <QWidget>

class QLabel;

namespace vorda {

class ProviderScope;

// Holds a page's place in the shell until the page itself is built: its
// symbol and its name, in the current language.
class PlaceholderPage final : public QWidget {
    Q_OBJECT
public:
    enum class Kind { files, merge, split, history };

    PlaceholderPage(ProviderScope& scope, Kind kind, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    QString title() const;

private:
    void _refresh();

    ProviderScope& m_scope;
    Kind m_kind;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
};

} // namespace vorda
