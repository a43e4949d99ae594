/*
 * Derives the bundle path from the executable's folder by path arithmetic and loads its property
 * list.
 */
#include "update/running_app.h"

namespace kivo {

RunningApp runningAppFrom(const std::filesystem::path& executableFolder, long pid,
                          const std::filesystem::path& tempDir) {
  std::filesystem::path folder = executableFolder.lexically_normal();
  // A trailing slash leaves an empty file name; without this step "Kivo.app/Contents/MacOS/" would
  // yield "Kivo.app/Contents" as the bundle.
  if (!folder.has_filename()) folder = folder.parent_path();
  RunningApp app;
  app.bundle = folder.parent_path().parent_path();
  app.info = readBundleInfo(infoPlistOf(app.bundle)).value_or(BundleInfo{});
  app.pid = pid;
  app.tempDir = tempDir;
  return app;
}

}  // namespace kivo
