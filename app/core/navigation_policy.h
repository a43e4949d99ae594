// The web view shows only the engine's page and what the engine serves for it; everything else
// the page links to leaves the app. These are the decisions, from the URL, the frame and how the
// navigation came about, and where a URL goes when it leaves. Pure, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/url_parts.h"
#include "platform/platform.h"

namespace kivo {

// The "about" scheme, or the host and port of the engine's URL, each compared as present or
// absent first. Without an engine URL only "about" is local.
bool isLocalUrl(const UrlParts& url, const std::optional<UrlParts>& server);

// A link to a document's own bytes: the engine's "/raw" route with the path in the query.
bool isRawLink(const UrlParts& url);

enum class NavigationOutcome { allow, cancel, openExternally };  // opened outside, then cancelled

// The decision for a navigation into the main frame, a sub-frame or a new window: local pages
// stay in the main frame, a followed link or a new window goes out, and the rest is allowed when
// local and cancelled otherwise.
NavigationOutcome navigationOutcome(bool local, bool raw, NavigationKind kind,
                                    NavigationFrame frame);

// Where a URL opened outside the app goes: a raw link with a path inside `root` to that file in
// its default application; a web, mail or telephone URL to the desktop; anything else nowhere.
struct ExternalTarget {
  enum class Kind { nothing, file, url };
  Kind kind = Kind::nothing;
  std::string target;  // the file's path, or the URL as given
  bool operator==(const ExternalTarget&) const = default;
};

ExternalTarget externalTarget(std::string_view url, const std::optional<std::string>& root);

}  // namespace kivo
