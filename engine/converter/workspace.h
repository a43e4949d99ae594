// The private folder of one conversion: a fresh folder under this user's own temporary
// folder holding a copy of the LibreOffice template profile, the HOME and temporary folder
// LibreOffice runs with, and any intermediate files. Removed with everything in it when the
// object goes, so nothing is left beside the document or in the user's home. Main thread.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"

namespace tavlen {

class workspace {
 public:
  // Makes the folder; with `withProfile` also copies the template profile into it, making
  // the template first when there is none yet (safe against concurrent first runs).
  static result<std::unique_ptr<workspace>> create(bool withProfile);
  ~workspace();
  workspace(const workspace&) = delete;
  workspace& operator=(const workspace&) = delete;

  const std::string& path() const { return path_; }
  std::string at(const std::string& name) const { return path_ + "/" + name; }
  std::string profileURL() const;

 private:
  explicit workspace(std::string path) : path_(std::move(path)) {}
  std::string path_;
};

// "file://" URL of an absolute path, percent-encoded.
std::string fileURL(const std::string& absPath);

}  // namespace tavlen
