/*
 * Copies the chosen file under its own name into the fonts folder below the home directory, then
 * has the page reload its fonts; a step that fails ends the import with an alert instead.
 */
#include "core/font_import.h"

#include "core/alert.h"
#include "core/alert_texts.h"
#include "core/json_text.h"
#include "core/page_scripts.h"
#include "core/path_text.h"

namespace kivo {

std::string fontDirectory(const std::string& home) {
  return standardJoin(home, "Library/Application Support/tavlen/fonts");
}

void importFont(Platform& platform, const std::string& path) {
  const std::string folder = fontDirectory(platform.homeDirectory());
  const std::string name(lastComponent(path));
  auto failure = platform.files().makeDirectories(folder);
  // Here a value in failure means an error text, so the copy is tried only once the folder exists.
  if (!failure) failure = platform.files().copy(path, folder + "/" + name);
  if (failure) {
    alert(platform, std::string(kFontImportFailed) + *failure);
    return;
  }
  platform.webView().evaluate(pageCall("reloadFonts", jsString(name)));
}

}  // namespace kivo
