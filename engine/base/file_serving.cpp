/*
 * Turns a resolved path into an answer in two stages: an open function yields a checked regular
 * file or a failure, and serveFile sends one or the other. The type, the size and the bytes all
 * belong to the same descriptor, so replacing the name in between does not mix two files.
 */
#include "base/file_serving.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdint>

#include "base/content_types.h"
#include "base/mime_sniff.h"
#include "base/respond.h"

namespace tavlen {

void sendReadFailure(answer& a, const status& failure) {
  if (failure.code() == errorCode::notFound)
    sendText(a, 404, "not found");
  else
    sendText(a, 500, "read error");
}

result<openedFile> openServed(const std::string& resolvedPath) {
  if (resolvedPath.empty()) return status::failure(errorCode::notFound, "outside the root");
  return openRegularFile(resolvedPath);
}

result<openedFile> openServedInTree(treeRoot tree, const std::string& resolvedPath) {
  // Non-blocking, so a named pipe cannot hold the thread before regularFile rejects it.
  auto fd = openResolved(tree, resolvedPath, O_RDONLY | O_NONBLOCK);
  if (!fd.ok()) return fd.error();
  return regularFile(std::move(fd.value()), resolvedPath);
}

void serveOpened(answer& a, openedFile f, const std::string& path, bool cacheable,
                 const std::vector<header>& extra) {
  // Taken before the descriptor is moved into the body, and fixes how many bytes are announced.
  const auto size = static_cast<uint64_t>(f.st.st_size);
  std::string type = contentTypeByName(path);
  // The positional read leaves the descriptor's offset alone.
  if (type.empty()) {
    // Only the first bytes are read here, for sniffing a type the name does not tell.
    auto head = readDescriptorHead(f.fd.get(), std::min<uint64_t>(size, kSniffHeaderBytes));
    if (!head.ok()) return sendText(a, 500, "read error");
    type = contentTypeFor(path, head.value());
  }
  sendFile(a, 200, "", fileBody{std::move(f.fd), 0, size}, type, cacheable, extra);
}

void serveFile(answer& a, result<openedFile> f, const std::string& path, bool cacheable) {
  if (!f.ok()) return sendReadFailure(a, f.error());
  std::vector<header> extra;
  if (!cacheable) extra.push_back({"Content-Security-Policy", "sandbox"});
  serveOpened(a, std::move(f.value()), path, cacheable, extra);
}

}  // namespace tavlen
