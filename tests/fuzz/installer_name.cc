// sanitize_installer_name: a reference of its rules, and what every accepted
// name must be whatever was asked: 1 to 128 bytes of A-Z a-z 0-9 - . _, no
// dot at either end (so never "." or ".." and never a path), an installer
// suffix, and its own sanitised form.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "installer_name.h"

namespace {

// Changes ASCII letters only, whatever the locale; the result serves to compare suffixes, and the
// returned name keeps its case.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Bytes of 0x80 and above fail every range whether char is signed or not, so non-ASCII text is
// dropped byte by byte.
bool kept(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

host::Result<std::string> reference(std::string_view requested) {
  std::string_view last = requested;
  // Scans from the end, so i is one past the last separator: "a/b\c.exe" stops at i = 4 and leaves
  // "c.exe". A trailing separator leaves nothing, which is refused below.
  for (std::size_t i = requested.size(); i > 0; --i) {
    if (requested[i - 1] == '/' || requested[i - 1] == '\\') {
      last = requested.substr(i);
      break;
    }
  }
  std::string name;
  // Must come before the dots are trimmed: in " .a.exe" the leading dot is exposed only once the
  // space is gone.
  for (const char c : last) {
    if (kept(c)) name += c;
  }
  while (!name.empty() && name.front() == '.') name.erase(0, 1);
  while (!name.empty() && name.back() == '.') name.pop_back();
  // The limit applies to what is left, so a longer request can still pass.
  if (name.empty() || name.size() > 128) return host::Error{"bad installer name"};
  const std::string low = lower(name);
  // ".exe" alone has become "exe" by now and matches no suffix.
  for (const std::string_view suffix : {".exe", ".msi", ".appimage", ".deb"}) {
    if (low.ends_with(suffix)) return name;
  }
  return host::Error{"unsupported installer kind"};
}

// Includes the error message, so comparing two shown results also compares why each was refused.
std::string shown(const host::Result<std::string>& result) {
  return result ? fuzz::shown(result.value()) : "error " + fuzz::shown(result.error().message);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view requested = fuzz::as_text(data, size);
  const auto name = talvex::sanitize_installer_name(requested);
  const auto expected = reference(requested);
  FUZZ_CHECK(name.ok() == expected.ok() && shown(name) == shown(expected),
             "name " + fuzz::shown(requested) + " gave " + shown(name) + ", the reference " + shown(expected));
  if (!name) return 0;

  const std::string& kept_name = name.value();
  // The empty test comes first because front() and back() need a character.
  FUZZ_CHECK(!kept_name.empty() && kept_name.size() <= 128 && kept_name.front() != '.' && kept_name.back() != '.',
             "name " + fuzz::shown(requested) + " gave " + fuzz::shown(kept_name));
  for (const char c : kept_name) FUZZ_CHECK(kept(c), "name " + fuzz::shown(requested) + " gave " + fuzz::shown(kept_name));
  const auto again = talvex::sanitize_installer_name(kept_name);
  FUZZ_CHECK(again && again.value() == kept_name, "name " + fuzz::shown(kept_name) + " gave " + shown(again));
  return 0;
}
