// The shape every route handler has. The route table lives in the server's gate; each layer
// that owns routes declares its handlers in its own routes header. Handlers run on the
// connection's thread and may throw only what the gate's failure guard turns into a 500.
#pragma once

#include "base/http_types.h"

namespace tavlen {

struct server;

using routeHandler = void (*)(const server&, const request&, answer&);

}  // namespace tavlen
