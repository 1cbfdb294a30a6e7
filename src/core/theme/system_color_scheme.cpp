/*
 * Decides whether to start dark by asking sources in a fixed order: an installed probe, the
 * freedesktop portal over D-Bus, then the application palette. The first one with an answer wins.
 * The probe is one process-wide static, so setting it affects every later call.
 */
#include "core/theme/system_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>

namespace vorda {

namespace {

SystemColorScheme::Probe& probeSlot()
{
    static SystemColorScheme::Probe probe;
    return probe;
}

} // namespace

void SystemColorScheme::setProbe(Probe probe)
{
    probeSlot() = std::move(probe);
}

std::optional<int> SystemColorScheme::portalColorScheme()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // A short wait: the window must not hang on a desktop without a portal.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QVariant value = reply.arguments().constFirst();
    // Read wraps the value in a variant, sometimes twice.
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    // A value that is not a number counts as no answer, so the palette decides.
    const uint scheme = value.toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return static_cast<int>(scheme);
}

bool SystemColorScheme::paletteLooksDark()
{
    const QPalette palette = QGuiApplication::palette();
    // Window lightness 40 against text lightness 230 gives true; equal values give false.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

bool SystemColorScheme::prefersDark()
{
    if (probeSlot())
        return probeSlot()();
    // The offscreen platform draws on no desktop, so it is light without a D-Bus call.
    if (QGuiApplication::platformName() == QStringLiteral("offscreen"))
        return false;
    // 0 falls through to the palette. 1 gives true, and 2 or another nonzero number gives false.
    if (const auto scheme = portalColorScheme(); scheme && *scheme != 0)
        return *scheme == 1;
    return paletteLooksDark();
}

} // namespace vorda
