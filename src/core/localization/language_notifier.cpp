/*
 * Keeps the chosen language together with its texts, and saves and restores the choice as JSON. A
 * user's change takes effect before its write begins, while the stored one arrives after an
 * awaited read and gives way to a choice made meanwhile. The provider functions reach both through
 * the scope's one notifier.
 */
#include "core/localization/language_notifier.h"

#include <utility>

#include <QPointer>

#include "core/providers/provider_scope.h"

namespace vorda {

namespace {

const QString kSettingsFile = QStringLiteral("language_settings.json");

} // namespace

LanguageState::LanguageState(AppLanguage language)
    : language(language)
    , strings(language)
{
}

LanguageState LanguageState::copyWith(AppLanguage next) const
{
    return LanguageState(next);
}

LanguageNotifier::LanguageNotifier(ProviderScope& scope)
    : m_storage(scope.options().dataDirectory)
{
    // Not awaited: the constructor returns with Indonesian.
    _loadLanguage();
}

QCoro::Task<void> LanguageNotifier::setLanguage(AppLanguage language)
{
    // Counted before the first suspension, so a pending _loadLanguage() that began at 0 resumes,
    // finds 1 and drops the stored value.
    ++m_choices;
    setState(state().copyWith(language));
    Json settings = Json::object();
    settings["languageCode"] = language.languageCode().toStdString();
    co_await m_storage.writeJson(kSettingsFile, std::move(settings));
}

QCoro::Task<void> LanguageNotifier::_loadLanguage()
{
    // The notifier may be destroyed while the read is pending, so no member may be touched after
    // the co_await until this guard is tested.
    const QPointer<LanguageNotifier> self(this);
    const quint64 choicesAtStart = m_choices;
    const std::optional<Json> stored = co_await m_storage.readJson(kSettingsFile);
    if (!self)
        co_return;
    if (m_choices == choicesAtStart && stored && stored->is_object()) {
        const auto code = stored->find("languageCode");
        if (code != stored->end() && code->is_string()) {
            const AppLanguage language = AppLanguage::fromCode(QString::fromStdString(code->get<std::string>()));
            if (language != state().language)
                setState(state().copyWith(language));
        }
    }
    emit loadFinished();
}

LanguageNotifier& languageProvider(ProviderScope& scope)
{
    return scope.get<LanguageNotifier>();
}

AppStrings stringsProvider(ProviderScope& scope)
{
    return languageProvider(scope).state().strings;
}

} // namespace vorda
