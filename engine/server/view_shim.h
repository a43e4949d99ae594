// The script block injected into every standalone HTML view: an in-memory storage fallback for
// sandboxed documents without an origin, and the find script that answers the page's
// "veskFind" messages with "veskFound". Its scripts are engine/web/shim, built into the engine
// at build time. Pure; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace tavlen {

// The fixed block: two inline <script> elements.
std::string_view viewShim();

// `html` with the shim right after the first "<head ...>" tag, or in front of everything when
// there is no complete head tag.
std::string injectShim(std::string_view html);

}  // namespace tavlen
