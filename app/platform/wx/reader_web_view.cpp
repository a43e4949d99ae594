/*
 * Wraps the native WebKit view of a wxWebView and turns its signals into calls on a `Listener`.
 * `load` records the wanted address in `page_`; the load signals keep `committed_` and `failed_`,
 * which decide how `reload` works and whether the end of a load is reported. A script with a reply
 * travels through WebKit as a heap-held `PendingReply` and returns through `deliver`, which stays
 * silent once the destructor has cancelled the shared `cancel_`. `detach` silences the listener
 * earlier, while the view still stands.
 */
#include "platform/wx/reader_web_view.h"

#include <webkit2/webkit2.h>
#include <wx/webview.h>

#include <string>

#include "platform/wx/pinch_guard.h"
#include "platform/wx/state_log.h"
#include "platform/wx/weak_script_handler.h"
#include "platform/wx/web_drops.h"

namespace kivo {

namespace {

// Everything of an address but its fragment, in the form GLib normalises it to; empty when it
// does not parse.
std::string withoutFragment(const std::string& uri) {
  GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return {};
  const char* path = g_uri_get_path(parsed);
  // An empty path becomes a slash, so a host written with and without its final slash compares
  // equal. User info is dropped too.
  GUri* bare =
      g_uri_build(G_URI_FLAGS_NONE, g_uri_get_scheme(parsed), nullptr, g_uri_get_host(parsed),
                  g_uri_get_port(parsed), *path ? path : "/", g_uri_get_query(parsed), nullptr);
  char* text = g_uri_to_string(bare);
  std::string result(text);
  g_free(text);
  g_uri_unref(bare);
  g_uri_unref(parsed);
  return result;
}

// Takes over both arguments and frees whichever is set. An undefined result succeeds with empty
// JSON, while a value without a JSON form gives `null`.
ScriptResult resultOf(JSCValue* value, GError* error) {
  if (!value) {
    g_error_free(error);
    return {};
  }
  ScriptResult result{true, {}};
  if (!jsc_value_is_undefined(value)) {
    char* json = jsc_value_to_json(value, 0);
    result.json = json ? json : "null";
    g_free(json);
  }
  g_object_unref(value);
  return result;
}

// What a pending script reply needs when WebKit calls back.
struct PendingReply {
  ScriptReply reply;
  GCancellable* cancel;
};

// Replies with a finished script's outcome, unless the view was destroyed meanwhile.
void deliver(void* data, JSCValue* value, GError* error) {
  std::unique_ptr<PendingReply> pending(static_cast<PendingReply*>(data));
  // Asked of the cancellable rather than the error, as a script may finish just before the view is
  // destroyed. The outcome is still built when cancelled, because `resultOf` frees the value or
  // error.
  bool cancelled = g_cancellable_is_cancelled(pending->cancel);
  g_object_unref(pending->cancel);
  ScriptResult outcome = resultOf(value, error);
  if (!cancelled) pending->reply(outcome);
}

void onScriptDone(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  deliver(data, value, error);
}

void onAsyncDone(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  deliver(data, value, error);
}

}  // namespace

void ReaderWebView::enableSandbox() {
  webkit_web_context_set_sandbox_enabled(webkit_web_context_get_default(), TRUE);
}

ReaderWebView::ReaderWebView(wxWindow* parent, Listener listener, StateLog* log)
    : listener_(std::move(listener)), log_(log), cancel_(g_cancellable_new()) {
  web_ = wxWebView::New(parent, wxID_ANY, wxWebViewDefaultURLStr, wxDefaultPosition, wxDefaultSize,
                        wxWebViewBackendWebKit);
  view_ = WEBKIT_WEB_VIEW(web_->GetNativeBackend());
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view_), TRUE);

  g_signal_connect(view_, "load-changed", G_CALLBACK(&onLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(&onLoadFailed), this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(&onTitle), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(&onTerminated), this);
  // Without a log the signal stays unconnected, which is why `onAllocated` uses `log_` unchecked.
  if (log_) g_signal_connect(view_, "size-allocate", G_CALLBACK(&onAllocated), this);

  // The callbacks read `page_` and `listener_` when called, so a later `load` or `detach` takes
  // effect at once.
  handler_ = std::make_unique<WeakScriptHandler>(
      view_, [this](const std::string& uri) { return isPage(uri); },
      [this](const std::string& json) {
        if (log_) log_->note("message", json);
        if (listener_.message) listener_.message(json);
      });
  drops_ = std::make_unique<WebDrops>(view_, [this](const std::vector<std::string>& paths) {
    if (listener_.dropped) listener_.dropped(paths);
  });
  pinch_ = std::make_unique<PinchGuard>(GTK_WIDGET(view_));
  navigation_ = std::make_unique<WebNavigation>(view_, listener_.navigation, log_);
}

// Must run while the native view still exists, since `view_` is used to disconnect the signals.
// Requests in flight hold their own reference to `cancel_`, so they can still see it cancelled
// after this object is gone.
ReaderWebView::~ReaderWebView() {
  detach();
  g_cancellable_cancel(cancel_);
  g_object_unref(cancel_);
  g_signal_handlers_disconnect_by_data(view_, this);
  if (placeNote_) g_source_remove(placeNote_);
}

wxWindow* ReaderWebView::widget() const { return web_; }

// Emptying the listener is why the callbacks test each member before calling it. Pending script
// replies are not stopped here, only by the destructor's cancel.
void ReaderWebView::detach() {
  listener_ = {};
  handler_->clearTarget();
  navigation_->detach();
}

bool ReaderWebView::isPage(const std::string& uri) const {
  std::string page = withoutFragment(page_);
  // Without the empty test, an address that doesn't parse would match an unset page. For a page
  // ending in `/a#x`, the same address ending in `/a#y` matches and one ending in `/a?q=1` does
  // not.
  return !page.empty() && withoutFragment(uri) == page;
}

void ReaderWebView::load(const std::string& url) {
  page_ = url;
  webkit_web_view_load_uri(view_, url.c_str());
}

void ReaderWebView::reload() {
  // WebKit reloads its last committed page, which may be an address whose engine has since been
  // replaced when the load of its successor was cut short (by a crash of the web process).
  if (withoutFragment(committed_) == withoutFragment(page_)) {
    webkit_web_view_reload(view_);
  } else {
    load(page_);
  }
}

void ReaderWebView::evaluate(const std::string& script) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

void ReaderWebView::evaluate(const std::string& script, ScriptReply reply) {
  // Freed by `deliver`, which WebKit's callback reaches whether the script succeeded, failed or
  // was cancelled.
  auto* pending = new PendingReply{std::move(reply), G_CANCELLABLE(g_object_ref(cancel_))};
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, cancel_,
                                      &onScriptDone, pending);
}

// The text is a function body, so it gives its result with `return`, and a promise it returns is
// awaited before the reply.
void ReaderWebView::callAsync(const std::string& body, ScriptReply reply) {
  auto* pending = new PendingReply{std::move(reply), G_CANCELLABLE(g_object_ref(cancel_))};
  webkit_web_view_call_async_javascript_function(view_, body.c_str(), -1, nullptr, nullptr, nullptr,
                                                 cancel_, &onAsyncDone, pending);
}

void ReaderWebView::setBackground(Rgb colour) {
  // Dividing by 255.0 maps 0 to 255 onto 0 to 1 (51 gives 0.2); alpha 1 keeps the view opaque.
  GdkRGBA rgba{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, 1.0};
  webkit_web_view_set_background_color(view_, &rgba);
}

void ReaderWebView::edit(EditCommand command) {
  const char* name = WEBKIT_EDITING_COMMAND_COPY;
  switch (command) {
    case EditCommand::copy:
      break;
    case EditCommand::paste:
      name = WEBKIT_EDITING_COMMAND_PASTE;
      break;
    case EditCommand::selectAll:
      name = WEBKIT_EDITING_COMMAND_SELECT_ALL;
      break;
    case EditCommand::undo:
      name = WEBKIT_EDITING_COMMAND_UNDO;
      break;
    case EditCommand::redo:
      name = WEBKIT_EDITING_COMMAND_REDO;
      break;
    case EditCommand::cut:
      name = WEBKIT_EDITING_COMMAND_CUT;
      break;
  }
  webkit_web_view_execute_editing_command(view_, name);
}

void ReaderWebView::print(const PrintMargins& margins) {
  WebKitPrintOperation* operation = webkit_print_operation_new(view_);
  GtkPageSetup* setup = gtk_page_setup_new();
  gtk_page_setup_set_top_margin(setup, margins.top, GTK_UNIT_POINTS);
  gtk_page_setup_set_bottom_margin(setup, margins.bottom, GTK_UNIT_POINTS);
  gtk_page_setup_set_left_margin(setup, margins.left, GTK_UNIT_POINTS);
  gtk_page_setup_set_right_margin(setup, margins.right, GTK_UNIT_POINTS);
  webkit_print_operation_set_page_setup(operation, setup);
  g_object_unref(setup);
  // For a widget outside any window this returns its topmost ancestor or itself, hence the window
  // test below.
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view_));
  // A started print ends with "finished"; a cancelled dialog starts none.
  if (webkit_print_operation_run_dialog(operation,
                                        GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr) ==
      WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
    // The signal passes the operation as first argument, so `g_object_unref` as the handler drops
    // the reference made above once printing ends.
    g_signal_connect(operation, "finished", G_CALLBACK(&g_object_unref), nullptr);
  } else {
    g_object_unref(operation);
  }
}

void ReaderWebView::onLoadChanged(WebKitWebView* view, int event, void* data) {
  auto* self = static_cast<ReaderWebView*>(data);
  if (event == WEBKIT_LOAD_STARTED) self->failed_ = false;
  if (event == WEBKIT_LOAD_COMMITTED) {
    const char* uri = webkit_web_view_get_uri(view);
    self->committed_ = uri ? uri : "";
  }
  // A failed load ends with a finished event too: the start clears `failed_`, `onLoadFailed` sets
  // it, and the finish is then ignored here.
  if (event != WEBKIT_LOAD_FINISHED || self->failed_) return;
  if (self->log_) {
    self->log_->note("loaded", webkit_web_view_get_uri(view));
    if (!self->log_->probeScript().empty()) {
      StateLog* log = self->log_;
      self->callAsync(log->probeScript(), [log](const ScriptResult& r) {
        if (r.ok) log->note("painted", r.json);
      });
    }
  }
  if (self->listener_.loaded) self->listener_.loaded();
}

int ReaderWebView::onLoadFailed(WebKitWebView*, int, const char*, void* error, void* data) {
  auto* self = static_cast<ReaderWebView*>(data);
  auto* failure = static_cast<GError*>(error);
  // The page stays as it was: no error page of WebKit's own replaces it, and the load's end
  // that follows is no completed load.
  self->failed_ = true;
  if (self->listener_.loadFailed) {
    // The flag is true for a load that was cancelled or interrupted by a policy decision, as
    // opposed to one that broke.
    self->listener_.loadFailed(
        {g_error_matches(failure, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
             g_error_matches(failure, WEBKIT_POLICY_ERROR,
                             WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE),
         failure->message});
  }
  return TRUE;
}

void ReaderWebView::onTitle(WebKitWebView* view, void*, void* data) {
  auto* self = static_cast<ReaderWebView*>(data);
  const char* title = webkit_web_view_get_title(view);
  if (self->listener_.titleChanged) self->listener_.titleChanged(title ? title : "");
}

void ReaderWebView::onTerminated(WebKitWebView*, int reason, void* data) {
  auto* self = static_cast<ReaderWebView*>(data);
  // Terminated on purpose, at the app's request, is not a crash.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  if (self->listener_.crashed) self->listener_.crashed();
}

void ReaderWebView::onAllocated(WebKitWebView*, void*, void* data) {
  auto* self = static_cast<ReaderWebView*>(data);
  // At most one note is pending, so a burst of allocations yields a single idle call.
  if (self->placeNote_) return;
  // Noted once the whole window has its layout: the web view's own allocation comes before
  // that of the window's parts around it.
  self->placeNote_ = g_idle_add(
      [](void* data) -> int {
        auto* self = static_cast<ReaderWebView*>(data);
        // The source ends with this call; a stale id would block later notes and have the
        // destructor remove a source already gone.
        self->placeNote_ = 0;
        GtkWidget* widget = GTK_WIDGET(self->view_);
        int x = 0;
        int y = 0;
        gtk_widget_translate_coordinates(widget, gtk_widget_get_toplevel(widget), 0, 0, &x, &y);
        std::string place = std::to_string(x) + " " + std::to_string(y) + " " +
                            std::to_string(gtk_widget_get_allocated_width(widget)) + " " +
                            std::to_string(gtk_widget_get_allocated_height(widget));
        // The text is x, y, width and height within the window, such as `0 48 1024 720`; an
        // allocation that changes none of them adds no note.
        if (place != self->place_) self->log_->note("view", self->place_ = place);
        return G_SOURCE_REMOVE;
      },
      self);
}

}  // namespace kivo
