// Files the page names, handed to the desktop: shown in the file manager or opened in their
// default application, always confined to the served root.
#include <nlohmann/json.hpp>

#include "core/app_delegate.h"
#include "core/page_commands.h"
#include "core/path_text.h"

namespace kivo {

void AppDelegate::reveal(const std::string& relative) {
  const auto& root = engine_.rootPath();
  if (!root) return;
  const auto target = confinedPath(*root, relative);
  if (!target) return;
  // The page may name a file that has since been deleted; the root is shown in its place.
  platform_.workspace().reveal(platform_.files().kind(*target) != FileKind::missing ? *target
                                                                                    : *root);
}

void AppDelegate::openInDefaultApp(const std::string& relative) {
  const auto& root = engine_.rootPath();
  if (!root) return;
  if (const auto target = confinedPath(*root, relative)) platform_.workspace().openPath(*target);
}

void AppDelegate::revealInFinder() {
  if (!engine_.rootPath()) return;
  platform_.webView().evaluate(
      std::string(kCurrentDocumentScript), weakly([this](const ScriptResult& result) {
        // The script answers later, and an engine started in the meantime may have changed the
        // root, so it is read afresh.
        const auto& root = engine_.rootPath();
        if (!root) return;
        // With exceptions turned off, malformed text becomes a discarded value, which fails the
        // is_string test below.
        const auto answer = nlohmann::json::parse(result.json, nullptr, false);
        std::optional<std::string> shown;
        if (result.ok && answer.is_string() && !answer.get<std::string>().empty()) {
          shown = confinedPath(*root, answer.get<std::string>());
        }
        // Nothing is set when the script failed, its answer was empty or no string, or the path
        // left the root.
        platform_.workspace().reveal(shown.value_or(*root));
      }));
}

}  // namespace kivo
