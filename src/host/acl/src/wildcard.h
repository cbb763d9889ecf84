// Matching of text against a sequence of literal bytes, "any one character"
// and "any run of characters" elements. Characters are UTF-8 code points.
#pragma once

#include <string_view>
#include <vector>

namespace host::acl::detail {

enum class WildKind { Literal, AnyOne, AnyRun };

struct WildElement {
  WildKind kind;
  char byte = 0;  // for Literal
};

using WildPattern = std::vector<WildElement>;

// Literal text with "*" as any run (and, when any_one is set, "?" as one
// character).
WildPattern wild_pattern(std::string_view text, bool any_one);

bool wild_match(const WildPattern& pattern, std::string_view text);

}  // namespace host::acl::detail
