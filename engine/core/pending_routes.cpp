// Routes whose modules are not built yet answer 404 "not found". Each module removes its
// handlers from here when it defines them.
#include "core/handlers.h"
#include "core/respond.h"
#include "edit/prefs.h"

namespace {
void notYet(answer& a) { sendText(a, 404, "not found"); }
}  // namespace

void getUserFont(const server&, const request&, answer& a) { notYet(a); }
