// The open panels the app shows: for reading (documents, folders, or both) and for font files.
// Pure, any thread.
#pragma once

#include "platform/platform.h"

namespace kivo {

// One document or folder to read, with prompt "打开". Documents are limited to the readable
// extensions; folders alone have no filter. A sheet on the main window when it is visible.
OpenPanelSpec readingPanel(bool files, bool folders, bool windowVisible);

// Font files, several at once when `multiple`; a sheet on the main window.
OpenPanelSpec fontPanel(bool multiple, bool directories);

}  // namespace kivo
