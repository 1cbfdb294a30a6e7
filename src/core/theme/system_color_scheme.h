#pragma once

#include <functional>
#include <optional>

namespace vorda {

// What the desktop prefers. Qt 6.4 cannot tell, so the probe asks the
// freedesktop appearance portal and falls back to the palette's lightness.
// Tests replace it with a fixed answer.
class SystemColorScheme {
public:
    using Probe = std::function<bool()>;

    // true when the desktop prefers a dark look.
    static bool prefersDark();

    // Replaces the probe (tests); an empty function restores the real one.
    static void setProbe(Probe probe);

    // The portal's answer: 1 dark, 2 light, 0 no preference; nothing when the
    // portal cannot be reached.
    static std::optional<int> portalColorScheme();
    // Dark when the start palette's window colour is darker than its text.
    static bool paletteLooksDark();
};

} // namespace vorda
