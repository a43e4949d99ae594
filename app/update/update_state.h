// The updater's state as the reader page sees it: idle, checking, downloading, ready with the
// staged release, or failed with its message.
#pragma once

#include <filesystem>
#include <string>
#include <variant>

#include "update/manifest.h"

namespace kivo {

struct Idle {};
struct Checking {};
struct Downloading {};
struct Ready {
  Manifest manifest;
  std::filesystem::path app;  // the staged bundle
};
struct Failed {
  std::string message;
};

using UpdateState = std::variant<Idle, Checking, Downloading, Ready, Failed>;

// "", "checking", "downloading", "ready:" + version or "failed:" + message.
std::string stateText(const UpdateState& state);

}  // namespace kivo
