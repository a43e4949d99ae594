// The request gate: every request passes it. `judgeHead` runs on the head alone, before any
// body byte is read (host, method, the origin loading a tree file, token); `serveRequest`
// dispatches an admitted request by the route table inside the failure guard. Called from
// connection threads; shares nothing.
#pragma once

#include <cstdint>

#include "base/http_types.h"

namespace tavlen {

struct server;

inline constexpr uint64_t kMaxBodyBytes = 67108864;  // 64 MiB for any POST body

struct headVerdict {
  bool admitted = false;   // false: `early` is the whole answer and the body is never read
  bool wantsBody = false;  // POST: the body is read (within kMaxBodyBytes) before dispatch
  answer early;
};

headVerdict judgeHead(const server& s, const request& head);

// The answer for a POST whose body exceeded the limit or could not be read.
void answerBodyTooLarge(answer& a);

// Dispatches an admitted request (body read for POST). HEAD runs the GET handler; the caller
// leaves out the body when writing.
void serveRequest(const server& s, const request& r, answer& a);

// Runs one handler inside the failure guard: an escaping exception is logged as
// "panic PATH: WHAT" with the throw site's stack and answered 500 {"error":"tavlen error"}.
void runGuarded(void (*handler)(const server&, const request&, answer&), const server& s,
                const request& r, answer& a);

}  // namespace tavlen
