#include "platform/wx/weak_script_handler.h"

#include <webkit2/webkit2.h>

namespace kivo {

namespace {

constexpr const char* kHandlerName = "tavlen";
constexpr const char* kWorld = "kivo-bridge";

// Both scripts name the same document event, "kivo-bridge-post".

// The page's world: the posting function, bound to the originals so that later page code that
// replaces JSON.stringify or dispatchEvent does not change what is sent.
constexpr const char* kPageScript = R"JS((() => {
  const doc = document, dispatch = EventTarget.prototype.dispatchEvent;
  const Ev = CustomEvent, stringify = JSON.stringify;
  Object.defineProperty(window, 'tavlenPost', {
    value: (m) => { dispatch.call(doc, new Ev('kivo-bridge-post', { detail: stringify(m) })); },
  });
})();)JS";

// The isolated world: only text details from this document's own world, and only while the
// document has a real origin (a sandboxed document's origin is opaque, "null").
constexpr const char* kBridgeScript = R"JS(document.addEventListener('kivo-bridge-post', (e) => {
  if (typeof e.detail !== 'string' || window.origin !== location.origin) return;
  window.webkit.messageHandlers.tavlen.postMessage(e.detail);
});)JS";

}  // namespace

WeakScriptHandler::WeakScriptHandler(WebKitWebView* view,
                                     std::function<bool(const std::string&)> isPage,
                                     Receiver receiver)
    : view_(view), isPage_(std::move(isPage)), receiver_(std::move(receiver)) {
  WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(view_);
  webkit_user_content_manager_register_script_message_handler_in_world(ucm, kHandlerName, kWorld);
  connection_ =
      g_signal_connect(ucm, "script-message-received::tavlen", G_CALLBACK(&onMessage), this);
  WebKitUserScript* page =
      webkit_user_script_new(kPageScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  WebKitUserScript* bridge = webkit_user_script_new_for_world(
      kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, page);
  webkit_user_content_manager_add_script(ucm, bridge);
  webkit_user_script_unref(page);
  webkit_user_script_unref(bridge);
}

WeakScriptHandler::~WeakScriptHandler() {
  WebKitUserContentManager* ucm = webkit_web_view_get_user_content_manager(view_);
  g_signal_handler_disconnect(ucm, connection_);
}

void WeakScriptHandler::clearTarget() { receiver_ = nullptr; }

void WeakScriptHandler::onMessage(void*, void* result, void* data) {
  auto* self = static_cast<WeakScriptHandler*>(data);
  if (!self->receiver_) return;
  const char* uri = webkit_web_view_get_uri(self->view_);
  if (!uri || !self->isPage_(uri)) return;
  JSCValue* value =
      webkit_javascript_result_get_js_value(static_cast<WebKitJavascriptResult*>(result));
  if (!jsc_value_is_string(value)) return;
  char* json = jsc_value_to_string(value);
  std::string text(json ? json : "");
  g_free(json);
  // A copy: the receiver may clear the target while it runs.
  Receiver receiver = self->receiver_;
  receiver(text);
}

}  // namespace kivo
