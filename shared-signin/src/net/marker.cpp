#include "signin/marker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "net/private_dir.h"
#include "net/unicode_text.h"

namespace signin {
namespace {

// The marker holds a few digits; anything much larger is not a marker.
constexpr std::size_t kMaxMarkerBytes = 64 * 1024;

}  // namespace

std::optional<std::int64_t> parse_signed_out_stamp(std::string_view text) {
  if (!text::is_valid_utf8(text)) return std::nullopt;
  std::string_view number = text::trim_unicode_space(text);
  bool negative = false;
  if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
    negative = number.front() == '-';
    number.remove_prefix(1);
  }
  if (number.empty()) return std::nullopt;
  // Accumulate as a negative value so that the smallest value fits.
  std::int64_t value = 0;
  for (const char c : number) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    if (value < (INT64_MIN + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    if (value == INT64_MIN) return std::nullopt;
    value = -value;
  }
  return value;
}

std::int64_t read_signed_out_at(const std::filesystem::path& dir) {
  auto dir_fd = open_private_dir(dir, false);
  if (!dir_fd) return 0;
  // Opened without blocking, so that a FIFO in its place cannot stall the
  // reader, and read only when it is a regular file.
  const int fd = ::openat(dir_fd.value().get(), kSignedOutMarkerName,
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  UniqueFd file(fd);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
  std::string content;
  char buffer[4096];
  while (true) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (got == 0) break;
    content.append(buffer, static_cast<std::size_t>(got));
    if (content.size() > kMaxMarkerBytes) return 0;
  }
  return parse_signed_out_stamp(content).value_or(0);
}

}  // namespace signin
