// tavlen-textutil: converts an office document (.doc, .rtf, .rtfd, .odt, .wordml,
// .webarchive) to HTML or plain text on standard output, with LibreOffice for the word
// processor formats. Called by the engine with the system converter's arguments; exits
// non-zero with one line on standard error when the conversion fails.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "converter/command_line.h"
#include "converter/input_check.h"
#include "converter/office_run.h"
#include "converter/rtf_fields.h"
#include "converter/rtfd.h"
#include "converter/termination.h"
#include "converter/webarchive.h"
#include "converter/workspace.h"

namespace tavlen {

namespace {

// Documents larger than this are refused rather than copied and converted.
constexpr size_t kMaxDocumentBytes = 256u * 1024 * 1024;
// fail() gives 1 for a conversion that did not succeed; 2 is kept for arguments that do not parse.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

int fail(const std::string& path, const std::string& why) {
  std::string line = "tavlen-textutil: " + (path.empty() ? "" : path + ": ") + why;
  // Messages may carry line breaks, from a path for one; turned into spaces they keep the report
  // on one line.
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::cerr << line << std::endl;
  return kExitFailed;
}

status writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // A pipe may take only part of the data, so the loop goes on with what is left. An
    // interrupting signal just repeats the call, and zero bytes written counts as failure rather
    // than looping for ever.
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return status::fromErrno("cannot write", errno);
    data.remove_prefix(static_cast<size_t>(n));
  }
  return status::success();
}

status writeFile(const std::string& path, std::string_view data) {
  // O_EXCL refuses a name that already exists, a symbolic link included, and 0600 keeps the copy
  // to its owner.
  uniqueFd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) return status::fromErrno("cannot write the working copy", errno);
  return writeAll(out.get(), data);
}

// The name LibreOffice recognises the working copy by.
const char* workingName(documentType t) {
  switch (t) {
    case documentType::wordBinary:
      return "document.doc";
    case documentType::odt:
      return "document.odt";
    case documentType::wordml:
      return "document.xml";
    // Takes rtf and rtfd; a web archive does not get here, as convert() returns before.
    default:
      return "document.rtf";
  }
}

int convert(const conversionRequest& req) {
  const std::string& path = req.path;
  auto named = typeFromName(path);
  if (!named.ok()) return fail("", named.message());
  std::string file = path;
  if (named.value() == documentType::rtfd) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return fail(path, std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) return fail(path, "an RTF bundle must be a folder");
    file = path + "/TXT.rtf";
  }
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer. The checks that follow
  // use the descriptor, so they hold for the very file that is read.
  uniqueFd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (in.get() < 0) return fail(file, std::strerror(errno));
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return fail(file, std::strerror(errno));
  if (!S_ISREG(st.st_mode)) return fail(file, "not a regular file");
  if (static_cast<size_t>(st.st_size) > kMaxDocumentBytes) return fail(file, "document too large");
  // The limit applies again while reading, as the file may have grown since fstat().
  auto bytes = readWholeDescriptor(in.get(), file, kMaxDocumentBytes);
  if (!bytes.ok())
    return fail(file, bytes.code() == errorCode::tooLarge ? "document too large" : bytes.message());
  // From here type says how to convert, while named still tells a bundle from a single file: a
  // ".doc" holding RTF has type rtf.
  auto type = checkContent(named.value(), bytes.value());
  if (!type.ok()) return fail(path, type.message());

  if (type.value() == documentType::webarchive) {
    auto out = convertWebArchive(bytes.value(), req.format);
    if (!out.ok()) return fail(path, out.message());
    status st = writeAll(1, out.value());
    return st.ok() ? 0 : fail("", st.message());
  }

  auto ws = workspace::create(true);
  if (!ws.ok()) return fail("", ws.message());
  std::string content = std::move(bytes.value());
  // A bundle passes through both steps, since its checked type is rtf: attachments are handled
  // first, and withoutFileFields() then sees the result.
  if (named.value() == documentType::rtfd) content = inlineAttachments(content, path);
  if (type.value() == documentType::rtf) content = withoutFileFields(content);
  const std::string copy = ws.value()->at(workingName(type.value()));
  if (status w = writeFile(copy, content); !w.ok()) return fail("", w.message());
  // The working copy on disk is enough from here, so the text, which may be hundreds of megabytes,
  // is released before LibreOffice runs.
  content.clear();
  content.shrink_to_fit();
  auto out = runOffice(ws.value()->path(), ws.value()->profileURL(), copy,
                       req.format == outputFormat::html ? officeOutput::html : officeOutput::txt);
  if (!out.ok()) return fail(path, out.message());
  status w = writeAll(1, out.value());
  return w.ok() ? 0 : fail("", w.message());
}

}  // namespace

int runConverter(int argc, char** argv) {
  conversionDeadline();
  installTerminationHandlers();
  // The program's own name in argv[0] is left out.
  auto req = parseConversionRequest(std::vector<std::string>(argv + 1, argv + argc));
  if (!req.ok()) {
    std::cerr << "tavlen-textutil: " << req.message() << "\n" << kUsage << std::endl;
    return kExitUsage;
  }
  return convert(req.value());
}

}  // namespace tavlen

int main(int argc, char** argv) { return tavlen::runConverter(argc, argv); }
