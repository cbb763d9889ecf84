#include "path_text.h"

namespace talvex {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// How many continuation bytes follow the lead byte `lead`, and the range the
// first of them must lie in; 0 continuations for a byte that cannot lead.
struct Lead {
  unsigned continuations = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

constexpr Lead lead_of(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return {1};
  if (lead == 0xE0) return {2, 0xA0};
  if (lead == 0xED) return {2, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {2};
  if (lead == 0xF0) return {3, 0x90};
  if (lead == 0xF4) return {3, 0x80, 0x8F};
  if (lead >= 0xF1 && lead <= 0xF3) return {3};
  return {};
}

}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    }
    Lead lead = lead_of(byte);
    std::size_t end = i + 1;
    unsigned seen = 0;
    while (seen < lead.continuations && end < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[end]);
      if (next < lead.low || next > lead.high) break;
      lead.low = 0x80;
      lead.high = 0xBF;
      ++end;
      ++seen;
    }
    if (lead.continuations > 0 && seen == lead.continuations) {
      out.append(bytes.substr(i, end - i));
    } else {
      out.append(kReplacement);
    }
    i = end;
  }
  return out;
}

}  // namespace talvex
