// RTF bundles (.rtfd folders): the bundle's TXT.rtf with its picture attachments (PNG and
// JPEG files inside the bundle) written into the text as inline RTF pictures, so the
// converter keeps them. Pure apart from reading the bundle; main thread.
#pragma once

#include <string>

#include "base/result.h"

namespace tavlen {

// At most this much of one attachment is inlined; larger attachments are left out.
inline constexpr size_t kMaxAttachmentBytes = 32u * 1024 * 1024;

// `rtf` is the bundle's TXT.rtf; attachments are looked up by plain file name in `bundleDir`
// (no folders, no links), so a document cannot pull in a file from elsewhere.
std::string inlineAttachments(const std::string& rtf, const std::string& bundleDir);

}  // namespace tavlen
