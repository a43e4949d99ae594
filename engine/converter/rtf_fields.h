// RTF fields that bring in another file (a picture or text named by path or address, a link to
// another document) are taken out of a document before it is converted, so that converting it
// reads that document alone. The field's last shown result stays. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace tavlen {

// `rtf` without the instructions of its INCLUDEPICTURE, INCLUDETEXT, IMPORT, LINK, DDE and
// DDEAUTO fields (named in any case, in plain, escaped or Unicode characters).
std::string withoutFileFields(std::string_view rtf);

}  // namespace tavlen
