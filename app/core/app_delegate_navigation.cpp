// The web view's navigation policy and what leaves it: URLs opened outside the app, new-window
// requests, failed loads, and the page's file inputs.
#include <utility>

#include "core/alert.h"
#include "core/alert_texts.h"
#include "core/app_delegate.h"
#include "core/open_panels.h"

namespace kivo {
namespace {

std::string withoutFragment(const std::string& url) { return url.substr(0, url.find('#')); }

}  // namespace

NavigationDecision AppDelegate::navigationRequested(const NavigationRequest& request) {
  deferredLink_.reset();
  if (!request.url) return NavigationDecision::cancel;
  const auto url = splitUrl(*request.url);
  if (!url) return NavigationDecision::cancel;
  const auto& server = engine_.serverURL();
  const bool local = isLocalUrl(*url, server ? splitUrl(*server) : std::nullopt);
  const bool raw = isRawLink(*url);
  if (request.frame != NavigationFrame::unknown) {
    return carryOut(navigationOutcome(local, raw, request.kind, request.frame), *request.url,
                    request.userGesture);
  }
  // A frame the platform cannot name yet: the answer is given now when both frames get the same
  // one, else (a followed local link) at the response, where the frame is known.
  const auto inMain = navigationOutcome(local, raw, request.kind, NavigationFrame::main);
  const auto inSub = navigationOutcome(local, raw, request.kind, NavigationFrame::sub);
  if (inMain == inSub) return carryOut(inMain, *request.url, request.userGesture);
  deferredLink_ = DeferredLink{*request.url, request.userGesture};
  return NavigationDecision::allow;
}

NavigationDecision AppDelegate::navigationResponded(const std::string& url, bool mainFrame) {
  const auto deferred = std::exchange(deferredLink_, std::nullopt);
  if (mainFrame || !deferred || withoutFragment(deferred->url) != withoutFragment(url)) {
    return NavigationDecision::allow;
  }
  return carryOut(NavigationOutcome::openExternally, deferred->url, deferred->userGesture);
}

NavigationDecision AppDelegate::carryOut(NavigationOutcome outcome, const std::string& url,
                                         bool userGesture) {
  if (outcome == NavigationOutcome::allow) return NavigationDecision::allow;
  // A document's script may not send the user elsewhere on its own, as a pop-up blocker keeps
  // it from opening windows.
  if (outcome == NavigationOutcome::openExternally && userGesture) openExternally(url);
  return NavigationDecision::cancel;
}

void AppDelegate::newWindowRequested(const NavigationRequest& request) {
  if (request.url && request.userGesture) openExternally(*request.url);
}

void AppDelegate::openExternally(const std::string& url) {
  const ExternalTarget target = externalTarget(url, engine_.rootPath());
  switch (target.kind) {
    case ExternalTarget::Kind::file:
      platform_.workspace().openPath(target.target);
      return;
    case ExternalTarget::Kind::url:
      platform_.workspace().openURL(target.target);
      return;
    case ExternalTarget::Kind::nothing:
      return;
  }
}

void AppDelegate::pageLoadFailed(const LoadFailure& failure) {
  if (!failure.cancelled) alert(platform_, std::string(kLoadFailed) + failure.description);
}

void AppDelegate::fileInputRequested(const FileInputRequest& request, PanelReply reply) {
  platform_.workspace().presentOpenPanel(fontPanel(request.multiple, request.directories),
                                         std::move(reply));
}

}  // namespace kivo
