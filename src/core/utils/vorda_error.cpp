/*
 * Turns exceptions into one display form, a fixed prefix before the message.
 */
#include "core/utils/vorda_error.h"

namespace vorda {

VordaError::VordaError(QString sentence)
    : m_sentence(std::move(sentence))
    , m_what(toString().toUtf8())
{
}

QString VordaError::toString() const
{
    return QStringLiteral("Exception: ") + m_sentence;
}

const char* VordaError::what() const noexcept
{
    return m_what.constData();
}

QString errorText(const std::exception& error)
{
    // what() of this type already carries the prefix, so the general form below would show it
    // twice.
    if (const auto* own = dynamic_cast<const VordaError*>(&error))
        return own->toString();
    return QStringLiteral("Exception: ") + QString::fromUtf8(error.what());
}

} // namespace vorda
