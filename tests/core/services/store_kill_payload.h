#pragma once

#include <string>

#include <QByteArray>
#include <QString>

#include "core/services/storage_service.h"
#include "features/certificate/models/certificate_template.h"

namespace vorda::test {

// Big enough that a write takes a few milliseconds, so kills land inside it.
inline constexpr int kKillPayloadBytes = 1 << 20;
inline constexpr qint64 kKillClock = 1767225600000;
inline const QString kSettingsStore = QStringLiteral("email_state.json");

inline Json settingsPayload(const std::string& tag)
{
    return Json{{"tag", tag}, {"pad", std::string(kKillPayloadBytes, tag.empty() ? '-' : tag[0])}};
}

inline CertificateTemplate templatePayload(const QString& tag)
{
    CertificateTemplate t;
    t.id = tag;
    t.name = tag;
    t.backgroundImageBytes = QByteArray(kKillPayloadBytes, 'p');
    return t;
}

} // namespace vorda::test
