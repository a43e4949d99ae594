#include "converter/workspace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "converter/office_run.h"

namespace tavlen {

namespace fs = std::filesystem;

namespace {

// Name of the template; a new name when its settings change, so old templates are not used.
constexpr const char* kTemplateName = "profile-1";
// Leftovers of runs that were killed outright are removed after this long.
constexpr auto kStaleAge = std::chrono::hours(1);

// Settings of the template profile. Linked and remote resources (images, OLE links) of
// documents are blocked, links are never updated and macros never run: converting a
// document reads that document and nothing else.
constexpr const char* kProfileSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="BlockUntrustedRefererLinks" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="MacroSecurityLevel" oor:op="fuse"><value>3</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Security/Scripting"><prop oor:name="DisableMacrosExecution" oor:op="fuse"><value>true</value></prop></item>
<item oor:path="/org.openoffice.Office.Writer/Content/Update"><prop oor:name="Link" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="UseLocking" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
)";

// A small document converted once so the template is fully initialised and copies start fast.
constexpr const char* kWarmUpDocument = "{\\rtf1\\ansi warm-up}";

// This user's folder under the temporary folder, mode 0700. A folder of that name that
// another user made, or that others can enter, is refused.
result<std::string> privateBase() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp && *tmp == '/') ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  base += "/tavlen-textutil-" + std::to_string(::geteuid());
  if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST)
    return status::fromErrno("cannot make " + base, errno);
  struct stat st {};
  if (::lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0)
    return status::failure(errorCode::refused, "unsafe temporary folder " + base);
  return base;
}

void removeStale(const std::string& base) {
  std::error_code ec;
  auto now = fs::file_time_type::clock::now();
  for (const fs::directory_entry& e : fs::directory_iterator(base, ec)) {
    std::string name = e.path().filename().string();
    if (name == kTemplateName) continue;
    auto t = e.last_write_time(ec);
    if (!ec && now - t > kStaleAge) fs::remove_all(e.path(), ec);
  }
}

result<std::string> makeDir(const std::string& base, const std::string& prefix) {
  std::string tmpl = base + "/" + prefix + "XXXXXX";
  if (!::mkdtemp(tmpl.data())) return status::fromErrno("mkdtemp", errno);
  return tmpl;
}

status writeFile(const std::string& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary);
  f << content;
  f.close();
  return f ? status::success() : status::failure(errorCode::io, "cannot write " + path);
}

// Makes the template in a folder of its own and renames it into place; when another run got
// there first, its template is kept and ours dropped.
status makeTemplate(const std::string& base) {
  auto dir = makeDir(base, "template-");
  if (!dir.ok()) return dir.error();
  std::error_code ec;
  auto fail = [&](const std::string& why) {
    fs::remove_all(dir.value(), ec);
    return status::failure(errorCode::io, why);
  };
  fs::create_directories(dir.value() + "/profile/user", ec);
  status st = writeFile(dir.value() + "/profile/user/registrymodifications.xcu", kProfileSettings);
  if (!st.ok()) return fail(st.message());
  st = writeFile(dir.value() + "/warm-up.rtf", kWarmUpDocument);
  if (!st.ok()) return fail(st.message());
  auto warm = runOffice(dir.value(), fileURL(dir.value() + "/profile"),
                        dir.value() + "/warm-up.rtf", officeOutput::txt);
  if (!warm.ok()) return fail("cannot prepare the LibreOffice profile: " + warm.message());
  const std::string target = base + "/" + kTemplateName;
  if (::rename((dir.value() + "/profile").c_str(), target.c_str()) != 0 && errno != EEXIST &&
      errno != ENOTEMPTY)
    return fail(std::string("cannot install the profile: ") + std::strerror(errno));
  fs::remove_all(dir.value(), ec);
  return status::success();
}

}  // namespace

std::string fileURL(const std::string& absPath) {
  static const char* hex = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : absPath) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 15];
    }
  }
  return url;
}

result<std::unique_ptr<workspace>> workspace::create(bool withProfile) {
  auto base = privateBase();
  if (!base.ok()) return base.error();
  removeStale(base.value());
  if (withProfile) {
    const std::string tmpl = base.value() + "/" + kTemplateName;
    if (!fs::is_directory(tmpl + "/user")) {
      status st = makeTemplate(base.value());
      if (!st.ok()) return st;
    }
  }
  auto dir = makeDir(base.value(), "run-");
  if (!dir.ok()) return dir.error();
  std::unique_ptr<workspace> ws(new workspace(dir.value()));
  if (withProfile) {
    std::error_code ec;
    fs::copy(base.value() + "/" + kTemplateName, ws->at("profile"), fs::copy_options::recursive,
             ec);
    if (ec)
      return status::failure(errorCode::io, "cannot copy the LibreOffice profile: " + ec.message());
  }
  return ws;
}

workspace::~workspace() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string workspace::profileURL() const { return fileURL(at("profile")); }

}  // namespace tavlen
