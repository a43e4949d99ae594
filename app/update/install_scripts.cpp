#include "update/install_scripts.h"

namespace kivo {
namespace {

// Waits for the app's process to end; kill -0 only asks whether it still exists.
constexpr const char* kWaitForApp = R"(while kill -0 "$pid" 2>/dev/null; do sleep 0.2; done
)";

// Starts a bundle's executable in the background, detached from this script, in place of
// the system's "open".
constexpr const char* kLaunch =
    R"(launch() { (cd / && exec "$1/Contents/MacOS/Kivo" </dev/null >/dev/null 2>&1 &); }
)";

// cp -a keeps links, modes and times as a bundle copy must; -T and mv -T never copy or move
// into an existing folder of that name.
constexpr const char* kInstallBody = R"(ok=0
if [ -e "$dst" ] || [ -L "$dst" ]; then
  rm -rf -- "$dst.old"
  if mv -T -- "$dst" "$dst.old"; then
    if cp -a -T -- "$new" "$dst"; then
      ok=1
      rm -rf -- "$dst.old"
    else
      rm -rf -- "$dst"
      mv -T -- "$dst.old" "$dst"
    fi
  fi
else
  if cp -a -T -- "$new" "$dst"; then ok=1; else rm -rf -- "$dst"; fi
fi
if [ "$ok" = 1 ]; then
  if [ "$cur" != "$dst" ]; then
    case "$cur" in *.app) rm -rf -- "$cur" ;; esac
  fi
  if [ "$relaunch" = 1 ]; then launch "$dst"; fi
fi
if [ "$ok" = 0 ] && [ "$relaunch" = 1 ]; then launch "$cur"; fi
exit 0
)";

constexpr const char* kRenameBody = R"(if [ -e "$dst" ] || [ -L "$dst" ]; then exit 0; fi
mv -n -T -- "$cur" "$dst"
exit 0
)";

}  // namespace

const std::string& installScript() {
  static const std::string script =
      std::string(R"(pid="$1"; cur="$2"; new="$3"; dst="$4"; relaunch="$5")") + "\n" + kLaunch +
      kWaitForApp + kInstallBody;
  return script;
}

const std::string& renameScript() {
  static const std::string script =
      std::string(R"(pid="$1"; cur="$2"; dst="$3")") + "\n" + kWaitForApp + kRenameBody;
  return script;
}

}  // namespace kivo
