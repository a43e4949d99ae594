// The app's alert: titled "Kivo", a sheet on the main window when it is visible, an
// application-modal dialog otherwise. Main thread.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace kivo {

void alert(Platform& platform, std::string_view message);

}  // namespace kivo
