// The constants that make this build serve one panel of one platform. Every
// other address, pattern and name of the program is derived from these.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace config {

namespace detail {

// A compile-time string built by concatenation, usable as a string_view.
template <std::size_t N>
struct FixedText {
  std::array<char, N + 1> chars{};
  constexpr std::string_view view() const { return {chars.data(), N}; }
};

template <std::size_t... Ns>
constexpr auto concat(const char (&... parts)[Ns]) {
  FixedText<((Ns - 1) + ... + 0)> out;
  std::size_t at = 0;
  (
      [&] {
        for (std::size_t i = 0; i + 1 < Ns; ++i) out.chars[at++] = parts[i];
      }(),
      ...);
  return out;
}

}  // namespace detail

#define MV_PLATFORM_DOMAIN "morva.io"
#define MV_PLATFORM_HOST "console." MV_PLATFORM_DOMAIN
#define MV_SECOND_HOST "play." MV_PLATFORM_DOMAIN
#define MV_PANEL_NAME "market"
#define MV_PANEL_VERSION_TAG "1.0.0.12"

inline constexpr std::string_view kPlatformDomain = MV_PLATFORM_DOMAIN;
inline constexpr std::string_view kPlatformHost = MV_PLATFORM_HOST;
inline constexpr std::string_view kSecondHost = MV_SECOND_HOST;
inline constexpr std::string_view kPanelName = MV_PANEL_NAME;

inline constexpr auto kPlatformOriginText = detail::concat("https://", MV_PLATFORM_HOST);
inline constexpr std::string_view kPlatformOrigin = kPlatformOriginText.view();

inline constexpr auto kPanelAddressText =
    detail::concat("https://", MV_PLATFORM_HOST, "/app/", MV_PANEL_NAME,
                   "?standalone=1&sv=", MV_PANEL_VERSION_TAG);
inline constexpr std::string_view kPanelAddress = kPanelAddressText.view();

#undef MV_PLATFORM_DOMAIN
#undef MV_PLATFORM_HOST
#undef MV_SECOND_HOST
#undef MV_PANEL_NAME
#undef MV_PANEL_VERSION_TAG

static_assert(kPanelAddress.size() == 60);

}  // namespace config
