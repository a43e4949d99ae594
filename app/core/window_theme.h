// The window's two themes: the page's "dark" gives the dark one, any other name the light one,
// and without a name the desktop's preference decides. Pure, any thread.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace kivo {

inline constexpr Rgb kDarkBackground{30, 30, 32};      // #1E1E20
inline constexpr Rgb kLightBackground{250, 250, 248};  // #FAFAF8

inline bool themeIsDark(const std::optional<std::string>& theme, bool desktopPrefersDark) {
  return theme ? *theme == "dark" : desktopPrefersDark;
}

}  // namespace kivo
