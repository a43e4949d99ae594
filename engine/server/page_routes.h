// The server's own routes, as its route table calls them: the reader page, its libraries, raw
// files of the tree and standalone views.
#pragma once

#include "base/route_handler.h"

namespace tavlen {

void getPage(const server& s, const request& r, answer& a);
void getVendor(const server& s, const request& r, answer& a);
void getRaw(const server& s, const request& r, answer& a);
void getView(const server& s, const request& r, answer& a);

}  // namespace tavlen
