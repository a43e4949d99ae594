// The menu commands: forwarded to the page, handed to the web view or the window, or carried
// out here (panels, recent documents, closing a tab, font import, printing).
#include <nlohmann/json.hpp>

#include "core/app_delegate.h"
#include "core/font_import.h"
#include "core/menu_bar.h"
#include "core/open_panels.h"
#include "core/page_commands.h"

namespace kivo {

// The page has first claim: a command that has a script is forwarded and ends here, so the switch
// sees only the commands the app carries out itself.
void AppDelegate::dispatch(Command command) {
  if (const auto script = pageCommandScript(command)) {
    platform_.webView().evaluate(*script);
    return;
  }
  Window& window = platform_.window();
  WebView& webView = platform_.webView();
  switch (command) {
    case Command::about:
      platform_.alerts().showAbout(std::string(kAppTitle), updater_.version());
      return;
    case Command::checkForUpdates:
      updater_.check(true);
      return;
    case Command::quit:
      // Goes through quitRequested rather than terminate, so that unsaved edits are saved first.
      quitRequested();
      return;
    case Command::chooseFile:
      presentOpenPanel(true, false);
      return;
    case Command::chooseFolder:
      presentOpenPanel(false, true);
      return;
    case Command::clearRecent:
      platform_.workspace().clearRecent();
      return;
    case Command::revealInFinder:
      revealInFinder();
      return;
    case Command::importFont:
      cmdImportFont();
      return;
    case Command::print:
      printDocument();
      return;
    case Command::closeTab:
      cmdCloseTab();
      return;
    case Command::closeWindow:
      window.close();
      return;
    case Command::copy:
      // This and the five other edit commands are carried out by the web view itself, not by a
      // page script.
      webView.edit(EditCommand::copy);
      return;
    case Command::paste:
      webView.edit(EditCommand::paste);
      return;
    case Command::selectAll:
      webView.edit(EditCommand::selectAll);
      return;
    case Command::undo:
      webView.edit(EditCommand::undo);
      return;
    case Command::redo:
      webView.edit(EditCommand::redo);
      return;
    case Command::cut:
      webView.edit(EditCommand::cut);
      return;
    case Command::fullScreen:
      window.toggleFullScreen();
      return;
    case Command::minimise:
      window.minimise();
      return;
    case Command::zoom:
      window.zoom();
      return;
    case Command::bringAllToFront:
      window.show();
      return;
    default:
      // The page's commands were forwarded above; a recent document arrives with its path
      // through recentChosen.
      return;
  }
}

// The list is read anew at each opening, so documents noted or cleared since the last one need no
// update here.
std::vector<MenuItem> AppDelegate::recentMenuOpening() {
  return recentMenu(platform_.workspace().recentDocuments());
}

// Takes the same route as any opened path, so the path's kind is looked up again before anything
// is shown.
void AppDelegate::recentChosen(const std::string& path) { load(path); }

void AppDelegate::cmdCloseTab() {
  platform_.webView().evaluate(
      std::string(kCloseTabScript), weakly([this](const ScriptResult& result) {
        // Malformed text gives a discarded value instead of an exception, and so counts as no tab
        // closed.
        const auto closed = nlohmann::json::parse(result.json, nullptr, false);
        // Only a plain true means that the page closed a tab. A failed script, null or 1 closes
        // the window, so the command still works when the page cannot answer.
        if (result.ok && closed.is_boolean() && closed.get<bool>()) return;
        platform_.window().close();
      }));
}

void AppDelegate::cmdImportFont() {
  // Several files may be chosen but no folders, in the order of arguments that fileInputRequested
  // uses.
  platform_.workspace().presentOpenPanel(fontPanel(true, false),
                                         weakly([this](const std::vector<std::string>& chosen) {
                                           // Each font is imported by its own call, and an empty
                                           // choice imports nothing.
                                           for (const auto& path : chosen)
                                             importFont(platform_, path);
                                         }));
}

void AppDelegate::printDocument() { platform_.webView().print(kPrintMargins); }

}  // namespace kivo
