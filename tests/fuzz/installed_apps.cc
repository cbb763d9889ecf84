// The installed list's names and version cutting, on any file-name bytes as
// the listing sees them (made text first, malformed UTF-8 as U+FFFD, one for
// each maximal ill-formed subsequence, as the reference reading says).
//
// The reference cuts the name into pieces at every character that is
// neither an ASCII digit nor ".", takes the first piece that holds a "." and
// begins with a digit, and removes the dots at its ends. The name is the file
// name with every trailing ".AppImage" (this letter case) taken off.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "utf8.h"
#include "installed_apps.h"
#include "path_text.h"

namespace {

std::string reference_version(std::string_view name) {
  std::vector<std::string> pieces(1);
  for (const char c : name) {
    if ((c >= '0' && c <= '9') || c == '.') pieces.back() += c;
    else pieces.emplace_back();
  }
  for (std::string& piece : pieces) {
    if (piece.empty() || piece.front() < '0' || piece.front() > '9' || piece.find('.') == std::string::npos) continue;
    while (piece.back() == '.') piece.pop_back();
    return piece;
  }
  return {};
}

std::string reference_name(std::string name) {
  constexpr std::string_view kSuffix = ".AppImage";
  while (name.size() >= kSuffix.size() && name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0) {
    name.resize(name.size() - kSuffix.size());
  }
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes = fuzz::as_text(data, size);
  const std::string text = talvex::utf8_lossy(bytes);
  FUZZ_CHECK(text == fuzz::lossy_utf8(bytes), "bytes " + fuzz::shown(bytes) + " gave " + fuzz::shown(text));

  for (const std::string_view name : {std::string_view(text), bytes}) {
    const std::string version = talvex::app_version(name);
    FUZZ_CHECK(version == reference_version(name),
               "name " + fuzz::shown(name) + ": version " + fuzz::shown(version) + ", the reference " +
                   fuzz::shown(reference_version(name)));
    const std::string app_name = talvex::app_name(name);
    FUZZ_CHECK(app_name == reference_name(std::string(name)),
               "name " + fuzz::shown(name) + ": name " + fuzz::shown(app_name));
  }
  return 0;
}
