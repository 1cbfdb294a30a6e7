#pragma once

#include <functional>

#include <QString>

#include "core/widgets/page_icons.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace vorda {

class SpinnerWidget;

// The widgets of the open SMTP dialog that follow the state.
struct SmtpDialogWidgets {
    QComboBox* provider = nullptr;
    QLineEdit* host = nullptr;
    QLineEdit* port = nullptr;
    QCheckBox* ssl = nullptr; // custom provider only: implicit TLS
    QLineEdit* senderName = nullptr;
    QLineEdit* senderEmail = nullptr;
    QLineEdit* username = nullptr;
    QLineEdit* password = nullptr;
    QToolButton* eye = nullptr;
    QPushButton* guide = nullptr;
    QPushButton* test = nullptr;
    SpinnerWidget* testSpinner = nullptr;
    QFrame* resultBox = nullptr;
    QLabel* resultIcon = nullptr;
    QLabel* resultText = nullptr;
};

namespace email_ui {

QLabel* plainLabel(QWidget* parent, const QString& objectName, const QString& text = {});
QPushButton* tabButton(QWidget* parent, const QString& objectName);
QToolButton* iconButton(QWidget* parent, const QString& objectName, PageIcon icon);
// A chip that never takes the focus, so a text field keeps its cursor.
QPushButton* chipButton(QWidget* parent, const QString& objectName, const QString& text);
QFrame* card(QWidget* parent, const QString& objectName);
// Sets the "pillState" property the page style sheet reads, and re-polishes.
void setPillState(QWidget* widget, const char* state);
// A notice at the bottom of the window with one action; it stays until the
// user closes it or presses the action.
QWidget* showActionNotice(QWidget* context, const QString& text, const QString& actionLabel,
                          std::function<void()> action);

} // namespace email_ui
} // namespace vorda
