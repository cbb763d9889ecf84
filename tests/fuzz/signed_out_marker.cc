// The reader of the signed-out marker against a reference of its rules:
// valid UTF-8, Unicode White_Space (as ICU knows it) trimmed at both ends,
// then an optional sign and decimal digits whose value fits a signed 64-bit
// number. The file reader gives the same value for the same content, and 0
// for anything malformed.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "utf8.h"
#include "signin/marker.h"

namespace {

std::optional<std::int64_t> reference_stamp(std::string_view text) {
  if (!fuzz::is_valid_utf8(text)) return std::nullopt;
  std::vector<UChar32> code_points;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  for (std::int32_t at = 0; at < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    code_points.push_back(c);
  }
  std::size_t begin = 0, end = code_points.size();
  while (begin < end && u_isUWhiteSpace(code_points[begin])) ++begin;
  while (end > begin && u_isUWhiteSpace(code_points[end - 1])) --end;

  bool negative = false;
  if (begin < end && (code_points[begin] == '+' || code_points[begin] == '-')) {
    negative = code_points[begin] == '-';
    ++begin;
  }
  if (begin == end) return std::nullopt;
  __int128 value = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (code_points[i] < '0' || code_points[i] > '9') return std::nullopt;
    value = value * 10 + (code_points[i] - '0');
    if (value > static_cast<__int128>(INT64_MAX) + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT64_MAX || value < INT64_MIN) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

std::string shown(const std::optional<std::int64_t>& value) { return value ? std::to_string(*value) : "none"; }

// A private folder of this process for the marker file, removed at exit.
const std::filesystem::path& marker_dir() {
  static const std::filesystem::path dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mv-fuzz-marker-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(marker_dir(), ignored);
    });
    return std::filesystem::path(pattern);
  }();
  return dir;
}

void write_marker(std::string_view content) {
  const auto file = marker_dir() / signin::kSignedOutMarkerName;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
    if (wrote <= 0) std::abort();
    done += static_cast<std::size_t>(wrote);
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  const auto stamp = signin::parse_signed_out_stamp(text);
  const auto reference = reference_stamp(text);
  FUZZ_CHECK(stamp == reference,
             "marker " + fuzz::shown(text) + ": reader " + shown(stamp) + ", reference " + shown(reference));

  write_marker(text);
  const std::int64_t read = signin::read_signed_out_at(marker_dir());
  FUZZ_CHECK(read == stamp.value_or(0), "marker file " + fuzz::shown(text) + " reads as " + std::to_string(read));
  return 0;
}
