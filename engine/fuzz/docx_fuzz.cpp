// The paragraph text of .docx files: an odd first input byte makes the rest the file itself
// (any ZIP bytes), an even one makes it word/document.xml inside a well-formed archive, so
// that the XML reader is reached past the archive checks. The text is valid UTF-8 and holds
// no more than the member had, whatever the input.
#include <fcntl.h>
#include <zip.h>

#include <string>
#include <string_view>

#include "base/unique_fd.h"
#include "base/utf8.h"
#include "fuzz_support.h"
#include "store/conversion.h"

namespace {

// An archive holding `xml` as word/document.xml, compressed or stored as `deflate` says.
void writeDocx(const std::string& path, std::string_view xml, bool deflate) {
  int err = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  fuzz::check(archive != nullptr, "cannot make an archive");
  zip_source_t* source = zip_source_buffer(archive, xml.data(), xml.size(), 0);
  fuzz::check(source != nullptr, "cannot make an archive member");
  const zip_int64_t index = zip_file_add(archive, "word/document.xml", source, ZIP_FL_OVERWRITE);
  fuzz::check(index >= 0, "cannot add an archive member");
  zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                           deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  fuzz::check(zip_close(archive) == 0, "cannot write an archive");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const std::string path = fuzz::scratchDir() + "/fuzz.docx";
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1)
    fuzz::writeFile(path, rest);
  else
    writeDocx(path, rest, data[0] & 2);
  const tavlen::uniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  fuzz::check(fd.get() >= 0, "cannot open the archive just written");
  const std::string text = tavlen::docxText(fd.get());
  fuzz::check(tavlen::isValidUTF8(text), "docxText gave invalid UTF-8");
  if (!(data[0] & 1))
    fuzz::check(text.size() <= rest.size(), "docxText gave more text than the XML held");
  return 0;
}
