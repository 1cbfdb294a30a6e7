#pragma once

#include <functional>
#include <optional>

#include <QAbstractButton>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace vorda {

// A millimetre field: shows the whole value, keeps what is typed while the
// whole value stays, and hands on every finite number ≥ 0.
class CertificateNumberField final : public QWidget {
    Q_OBJECT
public:
    CertificateNumberField(const QString& label, std::function<void(double)> onChanged, QWidget* parent = nullptr);

    void setValue(double value);
    // Shows another element's value, dropping a half-typed buffer.
    void reset(double value);
    QLineEdit* edit() const { return m_edit; }
    QToolButton* upButton() const { return m_up; }
    QToolButton* downButton() const { return m_down; }

private:
    void _submit();
    void _notify(double value);

    std::function<void(double)> m_onChanged;
    // The notifier also reports its undo snapshot, with the old value, while
    // the callback runs; the field takes only what stands afterwards.
    bool m_notifying = false;
    std::optional<double> m_deferred;
    QLineEdit* m_edit = nullptr;
    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    double m_value = 0;
    long long m_shownWhole = 0;
    bool m_built = false;
};

// A text field over its own buffer: the buffer follows the stored value only
// when they differ, so the cursor stays while typing. With trimmedStorage a
// buffer whose trimmed text is the value is kept, so spaces can be typed.
class CertificatePropertyTextField final : public QWidget {
    Q_OBJECT
public:
    CertificatePropertyTextField(const QString& key, int maxLines, bool trimmedStorage,
                                 std::function<void(const QString&)> onChanged, QWidget* parent = nullptr);

    void setValue(const QString& value);
    // Shows another element's value, dropping whatever the buffer held.
    void reset(const QString& key, const QString& value);
    void setAffixes(const QString& prefix, const QString& suffix);
    void setHint(const QString& hint);
    QString text() const;
    // The editing widget (a QLineEdit, or a QPlainTextEdit for several lines).
    QWidget* editor() const;

private:
    void _notify(const QString& text);
    void _replaceText(const QString& value);

    std::function<void(const QString&)> m_onChanged;
    bool m_notifying = false;
    std::optional<QString> m_deferred;
    bool m_trimmed = false;
    bool m_replacing = false;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_lines = nullptr;
    QLabel* m_prefix = nullptr;
    QLabel* m_suffix = nullptr;
};

// A round colour swatch with a ring that marks the chosen colour.
class CertificateColorSwatch final : public QAbstractButton {
    Q_OBJECT
public:
    CertificateColorSwatch(const QString& colorHex, int diameter, QWidget* parent = nullptr);
    const QString& colorHex() const { return m_hex; }
    bool isMarked() const { return m_marked; }
    void setMarked(bool marked);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_hex;
    int m_diameter;
    bool m_marked = false;
};

} // namespace vorda

#include <optional>

#include <QCoroTask>
#include <QStringList>

namespace vorda {

// One picked file through the dialog seam; none when cancelled or without a picker.
QCoro::Task<std::optional<QString>> pickStudioFile(QString title, QStringList nameFilters);
// The filters of the picture pickers (Linux filters can be case-sensitive).
QStringList studioPictureFilters();

} // namespace vorda
