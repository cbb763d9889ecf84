// What the speech commands hand to `spd-say`: the rate value, the language
// part, the cut text and the argument list.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

inline constexpr std::size_t kSpeechTextLimit = 400;  // Unicode scalar values

// The page's rate factor (1.0 normal) as `spd-say`'s -100..100, in 32-bit
// floating point: clamped to 0.1..2.0, minus 1, times 100, rounded half away
// from zero.
int speech_rate_value(float rate);

// The part of a language tag before the first "-" or "_".
std::string_view speech_language_part(std::string_view lang);

// The first `limit` scalar values of UTF-8 `text`.
std::string_view first_scalars(std::string_view text, std::size_t limit);

// True when there is nothing to speak: empty or Unicode white space only.
bool nothing_to_speak(std::string_view text);

// The arguments after "spd-say" that speak `text` (already cut).
std::vector<std::string> speak_arguments(float rate, const std::optional<std::string>& lang, std::string_view text);

}  // namespace shell
