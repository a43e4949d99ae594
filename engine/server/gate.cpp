/*
 * Admits or refuses a request by its head, then finds and runs its handler. judgeHead must come
 * first: serveRequest checks neither host nor token and relies on the verdict. Handlers fill an
 * answer passed by reference and run through runGuarded, so an exception from one becomes a logged
 * 500 instead of ending the connection's thread loop.
 */
#include "server/gate.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "base/ascii.h"
#include "base/log.h"
#include "base/respond.h"
#include "base/server_state.h"
#include "edit/edit_routes.h"
#include "server/failure_trace.h"
#include "server/fetch_origin.h"
#include "server/page_routes.h"
#include "store/store_routes.h"

namespace tavlen {

namespace {

struct route {
  std::string_view path;
  routeHandler handler;
};

constexpr route kGetExact[] = {
    {"/", getPage},
    {"/index.html", getPage},
    {"/api/list", getList},
    {"/api/file", getFile},
    {"/api/chunk", getChunk},
    {"/api/stat", getStat},
    {"/api/search", getSearch},
    {"/api/cards", getCards},
    {"/api/fonts", getFonts},
};

constexpr route kPost[] = {
    {"/api/save", postSave}, {"/api/create", postCreate},          {"/api/prefs", postPrefs},
    {"/api/font", postFont}, {"/api/font-delete", postFontDelete},
};

void favicon(const server&, const request&, answer& a) {
  a.status = 204;
  a.headers.clear();
  a.body.clear();
}

routeHandler findGet(const std::string& path) {
  if (path == "/favicon.ico") return favicon;
  for (const auto& r : kGetExact)
    if (path == r.path) return r.handler;
  if (path.starts_with("/userfont/")) return getUserFont;
  if (path.starts_with("/vendor/")) return getVendor;
  if (path == "/raw") return getRaw;
  if (path.starts_with("/view/")) return getView;
  return nullptr;
}

routeHandler findPost(const std::string& path) {
  for (const auto& r : kPost)
    if (path == r.path) return r.handler;
  return nullptr;
}

}  // namespace

headVerdict judgeHead(const server& s, const request& head) {
  headVerdict v;
  const std::string* host = head.headerValue("Host");
  // The whole header value is looked up in lower case, so an entry of the allowed set matches only
  // if it is lower case too and includes the port when the client sends one.
  if (!host || s.allowed.count(asciiLower(*host)) == 0) {
    sendText(v.early, 403, "forbidden host");
    return v;
  }
  if (head.method == "GET" || head.method == "HEAD") {
    if (auto early = judgeFetchOrigin(s, head)) {
      v.early = std::move(*early);
      return v;
    }
    v.admitted = true;
    return v;
  }
  if (head.method != "POST") {
    sendText(v.early, 405, "method not allowed");
    return v;
  }
  const std::string* token = head.headerValue("X-Tavlen-Token");
  if (!token || *token != s.token) {
    sendError(v.early, 403, "令牌无效,请刷新页面");
    return v;
  }
  v.admitted = true;
  v.wantsBody = true;
  return v;
}

void answerBodyTooLarge(answer& a) {
  sendError(a, 413, "内容太大");
  a.closeAfter = true;
}

void runGuarded(routeHandler h, const server& s, const request& r, answer& a) {
  // Declared before the try block, so that it is alive when the handler throws and still holds the
  // stack when a catch clause reads it.
  failureTrace trace;
  try {
    h(s, r, a);
    return;
  } catch (const std::exception& e) {
    logLine("panic " + r.path + ": " + e.what() + "\n" + trace.stack());
  } catch (...) {
    logLine("panic " + r.path + ": unknown failure\n" + trace.stack());
  }
  // Drops whatever the handler had filled in before it threw, so that the error is not mixed with
  // half an answer.
  a = answer{};
  sendError(a, 500, "tavlen error");
}

void serveRequest(const server& s, const request& r, answer& a) {
  // Keyed views are taken before the route lookup: findGet would match "/view/" too and hand
  // getView a path that still holds the key.
  if (r.method != "POST")
    if (auto view = unkeyedView(s, r)) return runGuarded(getView, s, *view, a);
  routeHandler h = r.method == "POST" ? findPost(r.path) : findGet(r.path);
  if (!h) {
    sendText(a, 404, "not found");
    return;
  }
  runGuarded(h, s, r, a);
}

}  // namespace tavlen
