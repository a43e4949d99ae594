/*
 * Classifies a file name by looking it up whole in one table, then by its lower-cased extension in
 * another. The other functions take the resulting kind and give its page name or test it against a
 * fixed set, except isSkippedName, which tests a bare name. The tables are constexpr and scanned
 * linearly, so calls share no mutable state.
 */
#include "store/doc_kind.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/ascii.h"
#include "base/paths.h"

namespace tavlen {

namespace {

struct entry {
  std::string_view key;
  documentKind kind;
};

using enum documentKind;

constexpr entry kNames[] = {
    {"Makefile", code}, {"Dockerfile", code}, {"LICENSE", text}, {"CHANGELOG", text}};

// Keys must be lower case, because docKind lowers the extension before comparing; an upper-case
// key would never match.
constexpr entry kExtensions[] = {
    {".md", md},         {".markdown", md},       {".mdx", md},      {".txt", text},
    {".text", text},     {".log", text},          {".rst", text},    {".adoc", text},
    {".org", text},      {".tex", text},          {".csv", csv},     {".tsv", csv},
    {".html", html},     {".htm", html},          {".pdf", pdf},     {".docx", docx},
    {".doc", office},    {".rtf", office},        {".rtfd", office}, {".odt", office},
    {".wordml", office}, {".webarchive", office}, {".json", code},   {".jsonl", code},
    {".yaml", code},     {".yml", code},          {".toml", code},   {".ini", code},
    {".cfg", code},      {".conf", code},         {".xml", code},    {".py", code},
    {".js", code},       {".mjs", code},          {".ts", code},     {".tsx", code},
    {".jsx", code},      {".go", code},           {".rs", code},     {".java", code},
    {".kt", code},       {".swift", code},        {".c", code},      {".h", code},
    {".cpp", code},      {".hpp", code},          {".cs", code},     {".rb", code},
    {".php", code},      {".sh", code},           {".zsh", code},    {".bash", code},
    {".sql", code},      {".css", code},          {".scss", code},   {".lua", code},
    {".r", code},        {".dart", code},         {".vue", code},    {".svelte", code},
    {".diff", code},     {".patch", code},
};
// Adding or removing a row stops the build until this count is changed with it.
static_assert(std::size(kExtensions) == 62);

constexpr documentKind kTextKinds[] = {md, text, code, csv, html};
constexpr documentKind kListableKinds[] = {md, pdf, docx, office, text, html, csv};
constexpr std::string_view kSkipped[] = {
    "node_modules", ".git",   ".svn",  "__pycache__", "vendor",
    "dist",         "build",  ".venv", "venv",        "Library",
    "Applications", "target", "Pods",  "DerivedData", "site-packages"};

template <class T, size_t N>
bool inSet(const T (&set)[N], const T& v) {
  return std::find(std::begin(set), std::end(set), v) != std::end(set);
}

}  // namespace

documentKind docKind(std::string_view name) {
  // Whole names match case-sensitively and win over the extension: "LICENSE" is text here, while
  // "license" goes on to the extension lookup.
  for (const auto& e : kNames)
    if (name == e.key) return e.kind;
  std::string_view ext = fileExtension(name);
  // The bound keeps the copy below inside `buf`; the longest key, ".webarchive", has 11
  // characters, so nothing that could match is turned away.
  if (ext.empty() || ext.size() > 16) return none;
  char buf[16];
  for (size_t i = 0; i < ext.size(); ++i) buf[i] = asciiLower(ext[i]);
  std::string_view lowered(buf, ext.size());
  for (const auto& e : kExtensions)
    if (lowered == e.key) return e.kind;
  return none;
}

std::string_view kindName(documentKind kind) {
  switch (kind) {
    case none:
      return "";
    case md:
      return "md";
    case text:
      return "text";
    case code:
      return "code";
    case pdf:
      return "pdf";
    case docx:
      return "docx";
    case office:
      return "office";
    case html:
      return "html";
    case csv:
      return "csv";
  }
  // Reached only by a value outside the enumerators; with no default case, a compiler can warn
  // when a new kind is left out.
  return "";
}

bool isTextKind(documentKind kind) { return inSet(kTextKinds, kind); }
bool isListableKind(documentKind kind) { return inSet(kListableKinds, kind); }
bool isSkippedName(std::string_view name) {
  // The empty check comes first because front() on an empty view is undefined. Table names match
  // by exact case: "build" is skipped, "Build" is not.
  return (!name.empty() && name.front() == '.') || inSet(kSkipped, std::string_view(name));
}

}  // namespace tavlen
