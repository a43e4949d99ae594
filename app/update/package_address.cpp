/*
 * Accepts an address only when it starts with lower-case "https:" and libcurl finds a host in it.
 */
#include "update/package_address.h"

#include <curl/curl.h>

#include <memory>
#include <string>

namespace kivo {

bool usablePackageAddress(std::string_view url) {
  // c_str() is read up to the first NUL, so without this test libcurl would judge only part of the
  // address.
  if (!url.starts_with("https:") || url.find('\0') != std::string_view::npos) return false;
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  if (!parsed) return false;
  std::string text(url);
  if (curl_url_set(parsed.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  char* host = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) return false;
  curl_free(host);
  return true;
}

}  // namespace kivo
