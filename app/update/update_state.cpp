/*
 * Flattens the state variant into one string, with the payload after a colon.
 */
#include "update/update_state.h"

namespace kivo {

std::string stateText(const UpdateState& state) {
  // Each alternative needs an overload here, or std::visit does not compile.
  struct Text {
    std::string operator()(const Idle&) const { return ""; }
    std::string operator()(const Checking&) const { return "checking"; }
    std::string operator()(const Downloading&) const { return "downloading"; }
    std::string operator()(const Ready& r) const { return "ready:" + r.manifest.version; }
    std::string operator()(const Failed& f) const { return "failed:" + f.message; }
  };
  return std::visit(Text{}, state);
}

}  // namespace kivo
