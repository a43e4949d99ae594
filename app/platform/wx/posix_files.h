// File checks and small reads for the core, through std::filesystem without exceptions.
// Any thread, though the core calls it from the main thread only.
#pragma once

#include "platform/platform.h"

namespace kivo {

class PosixFiles final : public Files {
 public:
  FileKind kind(const std::string& path) override;
  std::optional<std::string> readSmall(const std::string& path, std::size_t maxBytes) override;
  void remove(const std::string& path) override;
  std::optional<std::string> makeDirectories(const std::string& path) override;
  std::optional<std::string> copy(const std::string& from, const std::string& to) override;
};

}  // namespace kivo
