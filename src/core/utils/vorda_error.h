#pragma once

#include <exception>

#include <QByteArray>
#include <QString>

namespace vorda {

// The one error type services raise. It carries a readable sentence; its text
// form, shown to users inside messages, is "Exception: " + the sentence.
class VordaError : public std::exception {
public:
    explicit VordaError(QString sentence);

    const QString& sentence() const { return m_sentence; }
    // "Exception: " + sentence: what notifiers put into their states.
    QString toString() const;
    const char* what() const noexcept override;

private:
    QString m_sentence;
    QByteArray m_what;
};

// Text form of any caught exception, for notifiers that turn errors into state.
QString errorText(const std::exception& error);

} // namespace vorda
