/*
 * Fills in descriptions of open panels as plain values, one builder for reading and one for fonts,
 * without showing anything itself.
 */
#include "core/open_panels.h"

#include "core/extensions.h"

namespace kivo {

OpenPanelSpec readingPanel(bool files, bool folders, bool windowVisible) {
  OpenPanelSpec spec;
  // Files alone and both together have their own wording; the last text covers the rest.
  spec.message = files && folders ? "选择要阅读的文档(Markdown、PDF、Word 等)或文件夹"
                 : files          ? "选择要阅读的文件"
                                  : "选择一个文件夹";
  spec.prompt = "打开";
  spec.files = files;
  spec.folders = folders;
  if (files) spec.extensions.assign(kReadableExtensions.begin(), kReadableExtensions.end());
  // A sheet is attached to a window, so without a visible one the panel has to be modal.
  spec.style = windowVisible ? AlertStyle::sheet : AlertStyle::modal;
  return spec;
}

OpenPanelSpec fontPanel(bool multiple, bool directories) {
  OpenPanelSpec spec;
  spec.message = "选择字体文件(.ttf / .otf / .woff / .woff2)";
  spec.files = true;
  spec.folders = directories;
  spec.multiple = multiple;
  spec.extensions.assign(kFontExtensions.begin(), kFontExtensions.end());
  spec.style = AlertStyle::sheet;
  return spec;
}

}  // namespace kivo
