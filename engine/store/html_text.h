// The store's two rules for the text of HTML: tags blanked out (what search reads, so that
// line numbers stay those of the file) and, for cards, the same after the script, style,
// head and title blocks are dropped. Pure; safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace tavlen {

// Every "<...>" holding at least one character replaced by one space; "<>" and a "<" that
// no ">" closes stay as they are.
std::string blankTags(std::string_view html);

// An HTML head with its script, style, head and title blocks and then its tags each
// replaced by one space.
std::string htmlHeadText(std::string_view head);

}  // namespace tavlen
