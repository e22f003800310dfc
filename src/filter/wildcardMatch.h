// Wildcard matching of names against filter masks, in time bounded by the product of the
// two lengths whatever the number of "*" in the mask.
#pragma once

#include <string_view>

namespace voluscope {

// True when `pattern` covers the whole of `text`: "*" matches any run of characters (also
// none), "?" exactly one character, any other character itself. A character is one valid
// UTF-8 sequence, or a single byte that is not valid UTF-8, so "?.txt" matches "é.txt".
// Both sides are compared as given (lowercase them first for a case-blind match). Runs in
// O(|text| x |pattern|) at worst and allocates nothing.
bool wildcardMatch(std::string_view text, std::string_view pattern);

} // namespace voluscope
