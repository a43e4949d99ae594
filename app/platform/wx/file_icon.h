// The icon the desktop shows for a file (its type's icon in the current icon theme), for the
// items of the recent-documents menu. Main thread only.
#pragma once

#include <wx/bitmap.h>

#include <string>

namespace kivo {

// Square, `size` pixels wide; an invalid bitmap when the desktop has no icon for it.
wxBitmap fileIcon(const std::string& path, int size);

}  // namespace kivo
