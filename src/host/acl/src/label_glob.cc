#include "host/acl/label_glob.h"

#include <utility>

#include "wildcard.h"

namespace host::acl {

Result<LabelGlob> LabelGlob::compile(std::string_view glob) {
  for (char c : glob) {
    if (c == '[' || c == ']' || c == '\\') {
      return Error{"unsupported label glob `" + std::string(glob) + "`"};
    }
  }
  return LabelGlob(std::string(glob));
}

bool LabelGlob::matches(std::string_view label) const {
  // Label globs are few and short; building the element list per call keeps
  // the class a plain value.
  return detail::wild_match(detail::wild_pattern(text_, true), label);
}

}  // namespace host::acl
