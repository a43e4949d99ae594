// Whether a manifest's package address may be downloaded: it must parse as a URL and its
// scheme, as written, must be exactly "https". Pure.
#pragma once

#include <string_view>

namespace kivo {

bool usablePackageAddress(std::string_view url);

}  // namespace kivo
