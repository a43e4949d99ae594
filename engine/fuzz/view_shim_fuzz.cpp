// The view shim on arbitrary HTML. Its injection puts the shim block in exactly once, at the
// end of the first complete head tag or in front, with nothing of the document lost, moved or
// changed; and the view route, which finds that place while the file streams past in pieces
// and sends the rest from the descriptor, answers exactly what injecting into the decoded
// text gives. The first three input bytes set a run of filler (ASCII or a three-byte
// character) put in front of the rest: short, or ending just before the route's first 64 KiB
// piece does, so that the head tag and multi-byte characters fall across the pieces' edge.
#include <unistd.h>

#include <string>
#include <string_view>

#include "base/file_serving.h"
#include "fuzz_support.h"
#include "server/view_serving.h"
#include "server/view_shim.h"
#include "store/text_decoding.h"

namespace {

void checkInjection(std::string_view html) {
  const std::string_view shim = tavlen::viewShim();
  const std::string out = tavlen::injectShim(html);
  fuzz::check(out.size() == html.size() + shim.size(), "the injection changed the document");
  const size_t at = out.find(shim);
  fuzz::check(at != std::string::npos, "the shim is missing");
  fuzz::check(out.substr(0, at) + out.substr(at + shim.size()) == html,
              "the document around the shim changed");
  fuzz::check(at == 0 || out[at - 1] == '>', "the shim is not after a tag");
}

// Everything the view route answers for `bytes` as an .html file: its body, then the bytes it
// sends from the file.
std::string viewAnswer(std::string_view bytes, int* status) {
  static const std::string path = fuzz::scratchDir() + "/view.html";
  fuzz::writeFile(path, bytes);
  tavlen::answer a;
  tavlen::serveView(a, tavlen::openServed(path), path);
  *status = a.status;
  std::string all = std::move(a.body);
  if (a.file) {
    std::string rest(a.file->length, '\0');
    const ssize_t n =
        ::pread(a.file->fd.get(), rest.data(), rest.size(), static_cast<off_t>(a.file->offset));
    fuzz::check(n == static_cast<ssize_t>(rest.size()), "the view's file body cannot be read");
    all += rest;
  }
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkInjection(input);
  if (size < 3) return 0;
  const size_t fill = data[2] & 1 ? 65536 - (data[0] & 63) : data[0];
  const std::string_view unit = data[2] & 2 ? "\xE4\xB8\xAD" : "a";
  std::string file;
  for (size_t i = 0; i < fill / unit.size(); ++i) file += unit;
  file += input.substr(3);
  int status = 0;
  const std::string answered = viewAnswer(file, &status);
  fuzz::check(status == 200, "a readable view was not served");
  fuzz::check(answered == tavlen::injectShim(tavlen::decodeText(file).text),
              "the streamed view differs from the shim injected into its decoded text");
  return 0;
}
