// A URL split into its parts by the generic syntax (scheme, authority, path, query, fragment),
// taken as written: nothing is resolved against a base or normalised. Pure, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo {

struct UrlParts {
  std::string scheme;               // lower-cased; empty when the text has none
  std::optional<std::string> host;  // none without an authority ("mailto:a@b")
  std::optional<int> port;          // none when the authority names none
  std::string path;
  std::optional<std::string> query;  // without the "?"
};

// None when the authority's port is not a number below 65536.
std::optional<UrlParts> splitUrl(std::string_view url);

// The value of the first query item named `name` ("name=value" pairs joined by "&"), with its
// percent-encoding decoded: none when there is no such item, it has no "=", or its value is not
// valid percent-encoded UTF-8.
std::optional<std::string> queryValue(const UrlParts& url, std::string_view name);

}  // namespace kivo
