#pragma once

#include <QCoroTask>

#include "core/localization/app_language.h"
#include "core/localization/app_strings.h"
#include "core/providers/notifier.h"
#include "core/services/storage_service.h"

namespace vorda {

class ProviderScope;

// The current language and the texts bound to it; the two always agree.
struct LanguageState {
    explicit LanguageState(AppLanguage language = AppLanguage::id);

    AppLanguage language;
    AppStrings strings;

    LanguageState copyWith(AppLanguage language) const;
};

// Owns the interface language. Starts Indonesian and restores the stored
// choice (language_settings.json) on a later turn of the event loop.
class LanguageNotifier final : public Notifier<LanguageState> {
    Q_OBJECT
public:
    explicit LanguageNotifier(ProviderScope& scope);

    // Switches at once (every watcher rebuilds), then stores {"languageCode": code}
    // and completes when the write has ended. Never fails.
    QCoro::Task<void> setLanguage(AppLanguage language);

signals:
    // The start-up read has ended, whether or not it changed the language.
    void loadFinished();

private:
    QCoro::Task<void> _loadLanguage();

    StorageService m_storage;
    // Counts user choices, so a late start-up read cannot undo one.
    quint64 m_choices = 0;
};

LanguageNotifier& languageProvider(ProviderScope& scope);
// The texts of the current language.
AppStrings stringsProvider(ProviderScope& scope);

} // namespace vorda
