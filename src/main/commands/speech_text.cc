#include "speech_text.h"

#include <cmath>

#include "unicode_text.h"

namespace shell {

int speech_rate_value(float rate) {
  float clamped = rate;
  if (!(clamped >= 0.1f)) clamped = 0.1f;  // NaN counts as below
  if (clamped > 2.0f) clamped = 2.0f;
  const float scaled = (clamped - 1.0f) * 100.0f;
  return static_cast<int>(std::round(scaled));
}

std::string_view speech_language_part(std::string_view lang) {
  return lang.substr(0, lang.find_first_of("-_"));
}

std::string_view first_scalars(std::string_view text, std::size_t limit) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Each lead byte (not a continuation byte) starts one scalar value.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
      if (count == limit) return text.substr(0, at);
      ++count;
    }
  }
  return text;
}

bool nothing_to_speak(std::string_view text) { return trim_unicode_space(text).empty(); }

std::vector<std::string> speak_arguments(float rate, const std::optional<std::string>& lang, std::string_view text) {
  std::vector<std::string> arguments = {"-r", std::to_string(speech_rate_value(rate))};
  if (lang) {
    arguments.emplace_back("-l");
    arguments.emplace_back(speech_language_part(*lang));
  }
  arguments.emplace_back("--");
  arguments.emplace_back(text);
  return arguments;
}

}  // namespace shell
