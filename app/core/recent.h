// Remembering an opened path: the "lastPath" setting the next launch reopens, and the
// desktop's recently used documents. Main thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace kivo {

inline constexpr std::string_view kLastPathKey = "lastPath";

void noteRecent(Platform& platform, const std::string& path);

}  // namespace kivo
