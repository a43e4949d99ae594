// The structure of an OLE compound file, the container of Word 97-2003 (and Word 6/95)
// documents, read far enough to tell a Word document from a damaged file or another kind of
// compound file: LibreOffice turns anything with the compound file signature into text, random
// characters included. Pure; any thread.
#pragma once

#include <string_view>

#include "base/result.h"

namespace tavlen {

// Succeeds when `file` has a sound header, sector allocation tables and directory, and a
// "WordDocument" stream that the sectors hold whole and that opens with the identifier of a
// Word file information block; otherwise says what is wrong.
status checkWordCompoundFile(std::string_view file);

}  // namespace tavlen
