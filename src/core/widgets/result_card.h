#pragma once

#include <functional>

#include <QFrame>

#include "core/models/process_result.h"

class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace vorda {

class ElidedLabel;

// Reports a finished merge or split run. Its texts are Indonesian in every
// interface language.
class ResultCard final : public QFrame {
    Q_OBJECT
public:
    ResultCard(ProcessResult result, std::function<void()> onClose, QWidget* parent = nullptr);

    void setResult(ProcessResult result);
    const ProcessResult& result() const { return m_result; }

    // For tests and for pages that read what the card shows.
    QString titleText() const;
    QString messageText() const;
    QStringList chipTexts() const;
    QString locationText() const; // empty when the location line is hidden
    QPushButton* openFolderButton() const { return m_openFolder; }
    QToolButton* closeButton() const { return m_close; }

private:
    void applyColors();
    void refresh();

    ProcessResult m_result;
    std::function<void()> m_onClose;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QToolButton* m_close = nullptr;
    QWidget* m_chips = nullptr;
    QList<QLabel*> m_chipIcons;
    QList<QLabel*> m_chipLabels;
    QWidget* m_location = nullptr;
    QLabel* m_locationIcon = nullptr;
    ElidedLabel* m_locationLabel = nullptr;
    QPushButton* m_openFolder = nullptr;
};

} // namespace vorda
