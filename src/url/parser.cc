// The basic URL parser: a state machine over the input's code points.
#include <cstddef>
#include <utility>

#include "path_rules.h"
#include "percent_encode.h"
#include "scheme.h"
#include "unicode_text.h"
#include "url/url.h"

namespace url {
namespace {

using detail::EncodeSet;

constexpr char32_t kEof = 0xFFFFFFFFU;

enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

// Leading and trailing C0 controls and spaces go; tabs and newlines inside
// are dropped.
std::u32string prepare_input(std::string_view input) {
  const std::u32string decoded = detail::decode_utf8(input);
  std::size_t begin = 0;
  std::size_t end = decoded.size();
  while (begin < end && decoded[begin] <= 0x20) ++begin;
  while (end > begin && decoded[end - 1] <= 0x20) --end;
  std::u32string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    const char32_t c = decoded[i];
    if (c != 0x09 && c != 0x0A && c != 0x0D) out.push_back(c);
  }
  return out;
}

class Parser {
 public:
  Parser(std::u32string input, const Url* base) : input_(std::move(input)), base_(base) {}

  std::optional<Url> run() {
    for (;; ++pointer_) {
      const char32_t c = at(pointer_);
      if (!step(c)) return std::nullopt;
      if (pointer_ >= static_cast<std::ptrdiff_t>(input_.size())) break;
    }
    return std::move(url_);
  }

 private:
  char32_t at(std::ptrdiff_t index) const {
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(input_.size())) return kEof;
    return input_[static_cast<std::size_t>(index)];
  }
  char32_t next() const { return at(pointer_ + 1); }
  std::u32string_view rest_from_pointer() const {
    if (pointer_ < 0) return input_;
    const auto start = static_cast<std::size_t>(pointer_);
    if (start >= input_.size()) return {};
    return std::u32string_view(input_).substr(start);
  }
  bool special() const { return detail::is_special_scheme(url_.scheme); }
  // Ends a path, host or authority (for special URLs '\' counts as '/').
  bool is_slash(char32_t c) const { return c == U'/' || (special() && c == U'\\'); }

  void copy_authority_from_base() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }
  void start_query() {
    url_.query = std::string();
    state_ = State::kQuery;
  }
  void start_fragment() {
    url_.fragment = std::string();
    state_ = State::kFragment;
  }

  bool step(char32_t c) {
    switch (state_) {
      case State::kSchemeStart: return scheme_start(c);
      case State::kScheme: return scheme(c);
      case State::kNoScheme: return no_scheme(c);
      case State::kSpecialRelativeOrAuthority: return special_relative_or_authority(c);
      case State::kPathOrAuthority: return path_or_authority(c);
      case State::kRelative: return relative(c);
      case State::kRelativeSlash: return relative_slash(c);
      case State::kSpecialAuthoritySlashes: return special_authority_slashes(c);
      case State::kSpecialAuthorityIgnoreSlashes: return special_authority_ignore_slashes(c);
      case State::kAuthority: return authority(c);
      case State::kHost: return host(c);
      case State::kPort: return port(c);
      case State::kFile: return file(c);
      case State::kFileSlash: return file_slash(c);
      case State::kFileHost: return file_host(c);
      case State::kPathStart: return path_start(c);
      case State::kPath: return path(c);
      case State::kOpaquePath: return opaque_path(c);
      case State::kQuery: return query(c);
      case State::kFragment: return fragment(c);
    }
    return false;
  }

  bool scheme_start(char32_t c) {
    if (detail::is_ascii_alpha(c)) {
      buffer_.push_back(static_cast<char>(detail::ascii_lower(c)));
      state_ = State::kScheme;
    } else {
      state_ = State::kNoScheme;
      --pointer_;
    }
    return true;
  }

  bool scheme(char32_t c) {
    if (detail::is_ascii_alphanumeric(c) || c == U'+' || c == U'-' || c == U'.') {
      buffer_.push_back(static_cast<char>(detail::ascii_lower(c)));
      return true;
    }
    if (c == U':') {
      url_.scheme = std::move(buffer_);
      buffer_.clear();
      if (url_.scheme == "file") {
        state_ = State::kFile;
      } else if (special() && base_ != nullptr && base_->scheme == url_.scheme) {
        state_ = State::kSpecialRelativeOrAuthority;
      } else if (special()) {
        state_ = State::kSpecialAuthoritySlashes;
      } else if (next() == U'/') {
        state_ = State::kPathOrAuthority;
        ++pointer_;
      } else {
        url_.opaque_path = true;
        url_.path = {std::string()};
        state_ = State::kOpaquePath;
      }
      return true;
    }
    // Not a scheme after all: start over without one.
    buffer_.clear();
    state_ = State::kNoScheme;
    pointer_ = -1;
    return true;
  }

  bool no_scheme(char32_t c) {
    if (base_ == nullptr || (base_->opaque_path && c != U'#')) return false;
    if (base_->opaque_path) {
      url_.scheme = base_->scheme;
      url_.opaque_path = true;
      url_.path = base_->path;
      url_.query = base_->query;
      start_fragment();
    } else if (base_->scheme != "file") {
      state_ = State::kRelative;
      --pointer_;
    } else {
      state_ = State::kFile;
      --pointer_;
    }
    return true;
  }

  bool special_relative_or_authority(char32_t c) {
    if (c == U'/' && next() == U'/') {
      state_ = State::kSpecialAuthorityIgnoreSlashes;
      ++pointer_;
    } else {
      state_ = State::kRelative;
      --pointer_;
    }
    return true;
  }

  bool path_or_authority(char32_t c) {
    if (c == U'/') {
      state_ = State::kAuthority;
    } else {
      state_ = State::kPath;
      --pointer_;
    }
    return true;
  }

  bool relative(char32_t c) {
    url_.scheme = base_->scheme;
    if (is_slash(c)) {
      state_ = State::kRelativeSlash;
      return true;
    }
    copy_authority_from_base();
    url_.path = base_->path;
    url_.query = base_->query;
    if (c == U'?') {
      start_query();
    } else if (c == U'#') {
      start_fragment();
    } else if (c != kEof) {
      url_.query.reset();
      detail::shorten_path(url_.path, url_.scheme);
      state_ = State::kPath;
      --pointer_;
    }
    return true;
  }

  bool relative_slash(char32_t c) {
    if (special() && (c == U'/' || c == U'\\')) {
      state_ = State::kSpecialAuthorityIgnoreSlashes;
    } else if (c == U'/') {
      state_ = State::kAuthority;
    } else {
      copy_authority_from_base();
      state_ = State::kPath;
      --pointer_;
    }
    return true;
  }

  bool special_authority_slashes(char32_t c) {
    state_ = State::kSpecialAuthorityIgnoreSlashes;
    if (c == U'/' && next() == U'/') {
      ++pointer_;
    } else {
      --pointer_;
    }
    return true;
  }

  bool special_authority_ignore_slashes(char32_t c) {
    if (c != U'/' && c != U'\\') {
      state_ = State::kAuthority;
      --pointer_;
    }
    return true;
  }

  bool authority(char32_t c) {
    if (c == U'@') {
      if (at_sign_seen_) buffer_.insert(0, "%40");
      at_sign_seen_ = true;
      for (const char32_t code_point : detail::decode_utf8(buffer_)) {
        if (code_point == U':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        std::string& target = password_token_seen_ ? url_.password : url_.username;
        detail::append_percent_encoded(target, code_point, EncodeSet::kUserinfo);
      }
      buffer_.clear();
      return true;
    }
    if (c == kEof || is_slash(c) || c == U'?' || c == U'#') {
      if (at_sign_seen_ && buffer_.empty()) return false;
      pointer_ -= static_cast<std::ptrdiff_t>(detail::count_code_points(buffer_)) + 1;
      buffer_.clear();
      state_ = State::kHost;
      return true;
    }
    detail::append_utf8(buffer_, c);
    return true;
  }

  bool host(char32_t c) {
    if (c == U':' && !inside_brackets_) {
      if (buffer_.empty()) return false;
      auto parsed = parse_host(buffer_, !special());
      if (!parsed) return false;
      url_.host = std::move(*parsed);
      buffer_.clear();
      state_ = State::kPort;
      return true;
    }
    if (c == kEof || is_slash(c) || c == U'?' || c == U'#') {
      --pointer_;
      if (special() && buffer_.empty()) return false;
      auto parsed = parse_host(buffer_, !special());
      if (!parsed) return false;
      url_.host = std::move(*parsed);
      buffer_.clear();
      state_ = State::kPathStart;
      return true;
    }
    if (c == U'[') inside_brackets_ = true;
    if (c == U']') inside_brackets_ = false;
    detail::append_utf8(buffer_, c);
    return true;
  }

  bool port(char32_t c) {
    if (detail::is_ascii_digit(c)) {
      buffer_.push_back(static_cast<char>(c));
      return true;
    }
    if (c == kEof || is_slash(c) || c == U'?' || c == U'#') {
      if (!buffer_.empty()) {
        unsigned long value = 0;
        for (const char digit : buffer_) {
          value = value * 10 + static_cast<unsigned long>(digit - '0');
          if (value > 65535) return false;
        }
        const auto number = static_cast<std::uint16_t>(value);
        if (detail::default_port(url_.scheme) == number) {
          url_.port.reset();
        } else {
          url_.port = number;
        }
        buffer_.clear();
      }
      state_ = State::kPathStart;
      --pointer_;
      return true;
    }
    return false;
  }

  bool file(char32_t c) {
    url_.scheme = "file";
    url_.host = std::string();
    if (c == U'/' || c == U'\\') {
      state_ = State::kFileSlash;
      return true;
    }
    if (base_ != nullptr && base_->scheme == "file") {
      url_.host = base_->host;
      url_.path = base_->path;
      url_.query = base_->query;
      if (c == U'?') {
        start_query();
        return true;
      }
      if (c == U'#') {
        start_fragment();
        return true;
      }
      if (c == kEof) return true;
      url_.query.reset();
      if (!detail::starts_with_windows_drive_letter(rest_from_pointer())) {
        detail::shorten_path(url_.path, url_.scheme);
      } else {
        url_.path.clear();
      }
    }
    state_ = State::kPath;
    --pointer_;
    return true;
  }

  bool file_slash(char32_t c) {
    if (c == U'/' || c == U'\\') {
      state_ = State::kFileHost;
      return true;
    }
    if (base_ != nullptr && base_->scheme == "file") {
      url_.host = base_->host;
      if (!detail::starts_with_windows_drive_letter(rest_from_pointer()) && !base_->path.empty() &&
          detail::is_normalized_windows_drive_letter(base_->path[0])) {
        url_.path.push_back(base_->path[0]);
      }
    }
    state_ = State::kPath;
    --pointer_;
    return true;
  }

  bool file_host(char32_t c) {
    if (c == kEof || c == U'/' || c == U'\\' || c == U'?' || c == U'#') {
      --pointer_;
      if (detail::is_windows_drive_letter(buffer_)) {
        // The drive letter stays in the buffer and becomes the first segment.
        state_ = State::kPath;
      } else if (buffer_.empty()) {
        url_.host = std::string();
        state_ = State::kPathStart;
      } else {
        auto parsed = parse_host(buffer_, !special());
        if (!parsed) return false;
        if (*parsed == "localhost") parsed->clear();
        url_.host = std::move(*parsed);
        buffer_.clear();
        state_ = State::kPathStart;
      }
      return true;
    }
    detail::append_utf8(buffer_, c);
    return true;
  }

  bool path_start(char32_t c) {
    if (special()) {
      state_ = State::kPath;
      if (c != U'/' && c != U'\\') --pointer_;
    } else if (c == U'?') {
      start_query();
    } else if (c == U'#') {
      start_fragment();
    } else if (c != kEof) {
      state_ = State::kPath;
      if (c != U'/') --pointer_;
    }
    return true;
  }

  bool path(char32_t c) {
    if (c == kEof || is_slash(c) || c == U'?' || c == U'#') {
      const bool ends_with_slash = is_slash(c);
      if (detail::is_double_dot_segment(buffer_)) {
        detail::shorten_path(url_.path, url_.scheme);
        if (!ends_with_slash) url_.path.emplace_back();
      } else if (detail::is_single_dot_segment(buffer_)) {
        if (!ends_with_slash) url_.path.emplace_back();
      } else {
        if (url_.scheme == "file" && url_.path.empty() && detail::is_windows_drive_letter(buffer_)) {
          buffer_[1] = ':';
        }
        url_.path.push_back(std::move(buffer_));
      }
      buffer_.clear();
      if (c == U'?') start_query();
      if (c == U'#') start_fragment();
      return true;
    }
    detail::append_percent_encoded(buffer_, c, EncodeSet::kPath);
    return true;
  }

  bool opaque_path(char32_t c) {
    std::string& segment = url_.path.front();
    if (c == U'?') {
      start_query();
    } else if (c == U'#') {
      start_fragment();
    } else if (c == U' ') {
      // A space just before '?' or '#' is encoded so that it is not lost as
      // trailing space if the query or fragment is later removed.
      const char32_t following = next();
      segment += (following == U'?' || following == U'#') ? "%20" : " ";
    } else if (c != kEof) {
      detail::append_percent_encoded(segment, c, EncodeSet::kC0Control);
    }
    return true;
  }

  bool query(char32_t c) {
    if (c == U'#') {
      start_fragment();
    } else if (c != kEof) {
      detail::append_percent_encoded(*url_.query, c,
                                     special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
    }
    return true;
  }

  bool fragment(char32_t c) {
    if (c != kEof) detail::append_percent_encoded(*url_.fragment, c, EncodeSet::kFragment);
    return true;
  }

  std::u32string input_;
  const Url* base_;
  Url url_;
  State state_ = State::kSchemeStart;
  std::string buffer_;
  std::ptrdiff_t pointer_ = 0;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

}  // namespace

std::optional<Url> parse(std::string_view input, const Url* base) {
  return Parser(prepare_input(input), base).run();
}

}  // namespace url
