/*
 * Ends the run's providers in reverse order of their creation.
 */
#include "core/providers/provider_scope.h"

namespace vorda {

ProviderScope::ProviderScope(ScopeOptions options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
{
}

ProviderScope::~ProviderScope()
{
    // A vector's own destructor promises no element order.
    while (!m_owned.empty())
        m_owned.pop_back();
}

} // namespace vorda
