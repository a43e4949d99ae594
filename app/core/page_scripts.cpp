/*
 * Assembles scripts by plain concatenation: arguments go in as script source, so a text must be
 * made a literal first, as importFont does with jsString.
 */
#include "core/page_scripts.h"

namespace kivo {

// The name "fs" with "1" gives window.tavlen && window.tavlen.fs(1).
std::string pageCall(std::string_view function, std::string_view arguments) {
  std::string script = "window.tavlen && window.tavlen.";
  script += function;
  script += '(';
  script += arguments;
  script += ')';
  return script;
}

// The vertical value goes first: y 20 and x 78 give the arguments (20, 78).
std::string trafficLightsScript(int y, int x) {
  return "window.tavlenTL && window.tavlenTL(" + std::to_string(y) + ", " + std::to_string(x) + ")";
}

std::string fullScreenScript(bool entered) {
  return entered ? "document.documentElement.classList.add('is-fullscreen')"
                 : "document.documentElement.classList.remove('is-fullscreen')";
}

std::string setVersionScript(std::string_view report) {
  std::string script = "window.tavlenSetVersion && window.tavlenSetVersion(";
  script += report;
  script += ')';
  return script;
}

}  // namespace kivo
