// Which pages may load the tree's files through /raw and /view/. A browser marks each request
// with the site that makes it and what it is for (Sec-Fetch-Site, -Mode, -Dest); a page of
// another site may navigate a window to these routes but never include them (script, style,
// image, fetch, frame), as an include lets that page use what a file defines. A view's own
// loads come from its opaque origin, which browsers mark like any other site and send without
// a referrer, so a view is shown at an address holding a key made from the token
// ("/view/KEY/..."): addresses relative to the view carry it, other origins cannot know it.
// Called by the gate on connection threads; reads only the immutable `server`.
#pragma once

#include <optional>
#include <string>

#include "base/http_types.h"

namespace tavlen {

struct server;

// Whether a browser marked the request as made by another origin (another site, a site sharing
// the engine's host under another port, or an opaque origin) for anything but the navigation
// of a top-level window. Requests without the marks (other clients, older browsers) are not.
bool foreignInclude(const request& head);

// The key of this engine run's view addresses: 32 hexadecimal digits made from the token, which
// they do not reveal.
std::string viewKey(const server& s);

// For a GET or HEAD of /raw or of a view's address without the key: 403 "forbidden origin" for
// another origin's include, and for a browser's navigation to a view, a redirect to the view's
// keyed address. None when the request goes on to its route.
std::optional<answer> judgeFetchOrigin(const server& s, const request& head);

// A request for a view's keyed address with this run's key, as the view route takes it: the
// path is "/view/" and what follows the key. None for any other request.
std::optional<request> unkeyedView(const server& s, const request& r);

}  // namespace tavlen
