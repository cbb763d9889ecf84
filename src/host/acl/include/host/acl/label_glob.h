// Shell-style globs over window and webview labels: "*" matches any run of
// characters ("/" and the empty run included), "?" exactly one character.
// A glob matches the whole label, case-sensitively.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/result.h"

namespace host::acl {

class LabelGlob {
 public:
  // Character classes and escapes ("[", "]", "\") are not supported and
  // fail to compile.
  static Result<LabelGlob> compile(std::string_view glob);

  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

 private:
  explicit LabelGlob(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

}  // namespace host::acl
