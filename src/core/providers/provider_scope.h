#pragma once

#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QString>

namespace vorda {

// What a scope hands to the providers it creates. Tests replace the data
// folder and the clock; main keeps the defaults.
struct ScopeOptions {
    // Folder for the JSON settings files; empty means the platform's
    // application-support folder (with ".data" as the fallback).
    QString dataDirectory;
    // Milliseconds since the epoch; tests fix it.
    std::function<qint64()> clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
};

// The one container of the run: creates each provider at its first use and
// keeps it until the scope ends. Providers are reached through free functions
// (languageProvider(scope), workspaceFilesProvider(scope), ...) that call get<T>().
class ProviderScope final : public QObject {
    Q_OBJECT
public:
    explicit ProviderScope(ScopeOptions options = {}, QObject* parent = nullptr);
    ~ProviderScope() override;

    const ScopeOptions& options() const { return m_options; }

    // T must be constructible from ProviderScope&. Created on first use.
    template <class T>
    T& get()
    {
        const std::type_index key(typeid(T));
        if (auto it = m_index.find(key); it != m_index.end())
            return *static_cast<T*>(it->second);
        auto holder = std::make_shared<T>(*this);
        T* raw = holder.get();
        m_index.emplace(key, raw);
        m_owned.push_back(std::move(holder));
        return *raw;
    }

    // Tests hand in a provider made their own way (a notifier with a fake
    // reader) before anything has used it.
    template <class T>
    T& install(std::shared_ptr<T> instance)
    {
        const std::type_index key(typeid(T));
        Q_ASSERT(!m_index.contains(key));
        T* raw = instance.get();
        m_index.emplace(key, raw);
        m_owned.push_back(std::move(instance));
        return *raw;
    }

private:
    ScopeOptions m_options;
    std::unordered_map<std::type_index, void*> m_index;
    // Destroyed in reverse order of creation, so a provider outlives those made after it.
    std::vector<std::shared_ptr<void>> m_owned;
};

} // namespace vorda
