/*
 * Settles a document's type in two steps: typeFromName() looks at the extension alone, and
 * checkContent() takes that type with the bytes and confirms it, changes it or refuses. RTF and
 * web archives are told by their first bytes. OpenDocument text is also opened as a ZIP package,
 * Word XML is parsed up to its root element, and a Word binary goes on to a check of its
 * container.
 */
#include "converter/input_check.h"

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "base/ascii.h"
#include "base/paths.h"
#include "converter/compound_file.h"

namespace tavlen {

namespace {

constexpr std::string_view kOleMagic("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
constexpr std::string_view kRtfMagic = "{\\rtf";
constexpr std::string_view kZipMagic("PK\x03\x04", 4);
// Writer's text documents: plain, template, web (what Writer saves from HTML) and master.
constexpr std::string_view kOdtMimes[] = {"application/vnd.oasis.opendocument.text",
                                          "application/vnd.oasis.opendocument.text-template",
                                          "application/vnd.oasis.opendocument.text-web",
                                          "application/vnd.oasis.opendocument.text-master"};
constexpr std::string_view kBinaryPlistMagic = "bplist00";
constexpr std::string_view kWordmlNamespace =
    "http://schemas.microsoft.com/office/word/2003/wordml";
// Signatures and the root element of a Word XML document are looked for this far.
constexpr size_t kHeadBytes = 64 * 1024;

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

std::string lowerExtension(std::string_view path) { return asciiLower(fileExtension(path)); }

// The ODF package names its type in the member "mimetype".
bool isOdtPackage(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer: it reads the caller's bytes in place, so they must
  // outlive the archive.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  zip_error_fini(&error);
  if (!zip) {
    // Opening takes over the source only on success; after a failure it is still ours to free.
    if (source) zip_source_free(source);
    return false;
  }
  bool ok = false;
  if (zip_file_t* f = zip_fopen(zip, "mimetype", ZIP_FL_ENC_RAW)) {
    char buf[128];
    zip_int64_t n = zip_fread(f, buf, sizeof buf);
    // The comparison below is exact. A longer member is cut at 128 bytes, which is more than any
    // listed type has, so it cannot match.
    const std::string_view mime(buf, n > 0 ? static_cast<size_t>(n) : 0);
    for (std::string_view m : kOdtMimes) ok = ok || mime == m;
    zip_fclose(f);
  }
  // Closes the archive without writing anything and releases the source with it.
  zip_discard(zip);
  return ok;
}

// The root element of an XML text, namespace resolved: expat stops at the first start tag.
struct rootProbe {
  XML_Parser parser;
  std::string root;
};

void onStart(void* data, const XML_Char* name, const XML_Char**) {
  auto* probe = static_cast<rootProbe*>(data);
  probe->root = name;
  // A final stop, not a pause: the rest of the document is not parsed.
  XML_StopParser(probe->parser, XML_FALSE);
}

bool isWordmlDocument(std::string_view head) {
  // With namespaces on, expat reports an element as its namespace, this separator and its local
  // name, so the prefix a document happens to use makes no difference.
  XML_Parser parser = XML_ParserCreateNS(nullptr, '\n');
  if (!parser) return false;
  rootProbe probe{parser, {}};
  XML_SetUserData(parser, &probe);
  XML_SetStartElementHandler(parser, onStart);
  // Not marked final, as the head may end in the middle of an element. The return value tells
  // nothing useful, because stopping in onStart() also counts as an error; only the recorded root
  // decides.
  XML_Parse(parser, head.data(), static_cast<int>(head.size()), XML_FALSE);
  XML_ParserFree(parser);
  return probe.root == std::string(kWordmlNamespace) + "\nwordDocument";
}

}  // namespace

result<documentType> typeFromName(std::string_view path) {
  std::string ext = lowerExtension(path);
  if (ext == ".doc") return documentType::wordBinary;
  if (ext == ".rtf") return documentType::rtf;
  if (ext == ".odt") return documentType::odt;
  if (ext == ".wordml") return documentType::wordml;
  if (ext == ".rtfd") return documentType::rtfd;
  if (ext == ".webarchive") return documentType::webarchive;
  return status::failure(errorCode::refused,
                         "not a document this converter handles: " + std::string(path));
}

result<documentType> checkContent(documentType named, std::string_view bytes) {
  const std::string_view head = bytes.substr(0, kHeadBytes);
  switch (named) {
    case documentType::wordBinary:
      if (startsWith(head, kOleMagic)) {
        status st = checkWordCompoundFile(bytes);
        if (!st.ok())
          return status::failure(errorCode::badInput, "damaged Word document: " + st.message());
        return documentType::wordBinary;
      }
      if (startsWith(head, kRtfMagic)) return documentType::rtf;
      return status::failure(errorCode::badInput,
                             "not a Word document (neither Word binary nor RTF)");
    case documentType::rtf:
    case documentType::rtfd:
      // A bundle is judged by the bytes of the RTF file inside it, so it too comes out as rtf.
      if (startsWith(head, kRtfMagic)) return documentType::rtf;
      return status::failure(errorCode::badInput, "not an RTF document");
    case documentType::odt:
      // The cheap signature test comes first and spares other files the opening as a package.
      if (startsWith(head, kZipMagic) && isOdtPackage(bytes)) return documentType::odt;
      return status::failure(errorCode::badInput, "not an OpenDocument text");
    case documentType::wordml:
      if (isWordmlDocument(head)) return documentType::wordml;
      return status::failure(errorCode::badInput, "not a Word XML document");
    case documentType::webarchive:
      if (startsWith(head, kBinaryPlistMagic)) return documentType::webarchive;
      return status::failure(errorCode::badInput, "not a web archive (binary property list)");
  }
  return status::failure(errorCode::badInput, "unknown document type");
}

}  // namespace tavlen
