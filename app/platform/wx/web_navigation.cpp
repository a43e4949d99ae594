/*
 * Puts the app's Listener between WebKitGTK's signals and their default handling. Each policy
 * signal is turned into a question to the listener, whose answer either stops the load or lets
 * WebKit go on. An unset callback means refusal, which is how detach() shuts everything off while
 * the signals stay connected. The object must be destroyed while the view still exists, since its
 * destructor disconnects from it.
 */
#include "platform/wx/web_navigation.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <vector>

#include "platform/wx/state_log.h"

namespace kivo {

namespace {

// The frame comes from the caller, as the action is not asked for it. A null or empty address
// leaves url unset.
NavigationRequest requestOf(WebKitNavigationAction* action, NavigationFrame frame) {
  NavigationRequest request;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri && *uri) request.url = uri;
  request.kind =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED
          ? NavigationKind::linkActivated
          : NavigationKind::other;
  request.frame = frame;
  request.userGesture = webkit_navigation_action_is_user_gesture(action);
  return request;
}

// The chooser request stays alive until the page has its answer.
using ChooserRequest = std::shared_ptr<WebKitFileChooserRequest>;

// An empty list means that the user chose nothing. The request is then cancelled, so that the
// page's input does not wait on.
void answer(const ChooserRequest& request, const std::vector<std::string>& paths) {
  if (paths.empty()) {
    webkit_file_chooser_request_cancel(request.get());
    return;
  }
  std::vector<const char*> files;
  // These pointers borrow from `paths` and need to hold only for the call below, which expects a
  // null-terminated array.
  for (const auto& p : paths) files.push_back(p.c_str());
  files.push_back(nullptr);
  webkit_file_chooser_request_select_files(request.get(), files.data());
}

}  // namespace

WebNavigation::WebNavigation(WebKitWebView* view, Listener listener, StateLog* log)
    : view_(view), listener_(std::move(listener)), log_(log) {
  // wx's own "create" handler aborts the process for a window.open from a click, and its
  // "decide-policy" handler only mirrors decisions into wx events.
  replaceHandler("create", G_CALLBACK(&onCreate));
  replaceHandler("decide-policy", G_CALLBACK(&onDecidePolicy));
  g_signal_connect(view_, "run-file-chooser", G_CALLBACK(&onFileChooser), this);
  downloads_ = g_signal_connect(webkit_web_view_get_context(view_), "download-started",
                                G_CALLBACK(&onDownload), this);
}

WebNavigation::~WebNavigation() {
  // This signal belongs to the web context, not the view, so the disconnect by data on the view
  // would not reach it.
  g_signal_handler_disconnect(webkit_web_view_get_context(view_), downloads_);
  g_signal_handlers_disconnect_by_data(view_, this);
}

// The search matches on the signal alone, whoever connected the handler, and repeats until none is
// left. The new handler must be connected after the loop, or it would be removed as well.
void WebNavigation::replaceHandler(const char* signal, void (*handler)()) {
  guint id = g_signal_lookup(signal, WEBKIT_TYPE_WEB_VIEW);
  while (gulong h =
             g_signal_handler_find(view_, G_SIGNAL_MATCH_ID, id, 0, nullptr, nullptr, nullptr)) {
    g_signal_handler_disconnect(view_, h);
  }
  g_signal_connect(view_, signal, handler, this);
}

int WebNavigation::onDecidePolicy(WebKitWebView*, void* decision, int type, void* data) {
  auto* self = static_cast<WebNavigation*>(data);
  auto* policy = WEBKIT_POLICY_DECISION(decision);
  // Stays at cancel unless a callback says otherwise.
  NavigationDecision decided = NavigationDecision::cancel;
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    const char* uri =
        webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (self->listener_.responded) {
      decided = self->listener_.responded(
          uri ? uri : "", webkit_response_policy_decision_is_main_frame_main_resource(response));
    }
  } else {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    // Only a new-window action tells its frame; other navigations are passed on as unknown.
    NavigationRequest request = requestOf(
        action, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationFrame::newWindow
                                                                      : NavigationFrame::unknown);
    if (self->log_) self->log_->note("navigation", request.url.value_or(""));
    if (self->listener_.requested) decided = self->listener_.requested(request);
  }
  if (decided == NavigationDecision::cancel) {
    // After an explicit ignore, TRUE ends the signal's emission, so WebKit's default handler does
    // not decide again.
    webkit_policy_decision_ignore(policy);
    return TRUE;
  }
  // WebKit's own handling: a navigation goes ahead, a response is shown when WebKit can show it.
  return FALSE;
}

// Returning null tells WebKit that no view was made, so window.open yields no window; the listener
// may still act on the address.
void* WebNavigation::onCreate(WebKitWebView*, void* action, void* data) {
  auto* self = static_cast<WebNavigation*>(data);
  NavigationRequest request =
      requestOf(static_cast<WebKitNavigationAction*>(action), NavigationFrame::newWindow);
  if (self->log_) self->log_->note("new-window", request.url.value_or(""));
  if (self->listener_.newWindow) self->listener_.newWindow(request);
  return nullptr;
}

int WebNavigation::onFileChooser(WebKitWebView*, void* chooser, void* data) {
  auto* self = static_cast<WebNavigation*>(data);
  auto* native = WEBKIT_FILE_CHOOSER_REQUEST(chooser);
  if (!self->listener_.fileInput) {
    webkit_file_chooser_request_cancel(native);
    return TRUE;
  }
  // WebKit's reference may be dropped once this handler returns, while the reply can come much
  // later. The extra reference is owned by the shared pointer, which the reply callback captures,
  // and is released with its last copy.
  ChooserRequest request(WEBKIT_FILE_CHOOSER_REQUEST(g_object_ref(native)), &g_object_unref);
  // WebKitGTK does not say whether the input asks for folders; it is a file input.
  self->listener_.fileInput(
      {webkit_file_chooser_request_get_select_multiple(native) != FALSE, false},
      [request](const std::vector<std::string>& paths) { answer(request, paths); });
  // TRUE claims the request, which keeps WebKit from showing its own chooser.
  return TRUE;
}

// Connected on the context, so this also cancels downloads started by other views that share it.
void WebNavigation::onDownload(void*, void* download, void*) {
  webkit_download_cancel(WEBKIT_DOWNLOAD(download));
}

}  // namespace kivo
