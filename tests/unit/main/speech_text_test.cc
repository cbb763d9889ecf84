/*
 * Checks how a speech request is prepared: the rate becomes a whole number, the command arguments
 * are put together, and the text is shortened or recognised as blank.
 */
#include "speech_text.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

// The result is the offset from normal speed in percent, held between -90 and 100: 1.234 gives 23
// and 3.0 gives 100. As a float, 1.005 lies just below its decimal value, so it rounds to 0 and
// not to 1.
TEST(SpeechRate, ScaledClampedAndRoundedInSinglePrecision) {
  const std::pair<float, int> cases[] = {
      {0.05f, -90}, {0.1f, -90}, {0.25f, -75}, {0.5f, -50}, {0.75f, -25}, {1.0f, 0},   {1.005f, 0},
      {1.234f, 23}, {1.25f, 25}, {1.5f, 50},   {2.0f, 100}, {3.0f, 100},  {0.0f, -90}, {-4.0f, -90},
      {1e30f, 100}, {0.994f, -1},
  };
  for (const auto& [rate, value] : cases) EXPECT_EQ(speech_rate_value(rate), value) << rate;
  // NaN compares false with both bounds and would slip through a plain clamp, so it needs a
  // defined result.
  EXPECT_EQ(speech_rate_value(std::numeric_limits<float>::quiet_NaN()), -90);
}

TEST(SpeechArguments, LanguagePartRateAndEndOfOptions) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(speak_arguments(0.5f, "fa-IR", "salam"), (Args{"-r", "-50", "-l", "fa", "--", "salam"}));
  EXPECT_EQ(speak_arguments(1.0f, "pt_BR", "x"), (Args{"-r", "0", "-l", "pt", "--", "x"}));
  EXPECT_EQ(speak_arguments(1.0f, "EN", "x"), (Args{"-r", "0", "-l", "EN", "--", "x"}));
  EXPECT_EQ(speak_arguments(1.0f, "", "x"), (Args{"-r", "0", "-l", "", "--", "x"}));
  // Without a language the "-l" pair is left out, and "--" keeps a text starting with a dash from
  // being read as an option.
  EXPECT_EQ(speak_arguments(3.0f, std::nullopt, "-C now"), (Args{"-r", "100", "--", "-C now"}));
}

TEST(SpeechText, CutToScalarValuesAndBlankTexts) {
  const std::string persian = "\xD8\xB3";  // one scalar value, two bytes
  EXPECT_EQ(first_scalars(std::string(401, 'a'), 400), std::string(400, 'a'));
  EXPECT_EQ(first_scalars(std::string(400, 'a'), 400), std::string(400, 'a'));
  std::string long_persian;
  for (int i = 0; i < 401; ++i) long_persian += persian;
  // The limit counts scalar values, not bytes: 400 two-byte letters make 800 bytes.
  EXPECT_EQ(first_scalars(long_persian, 400).size(), 800u);
  EXPECT_EQ(first_scalars("", 400), "");

  for (const char* blank : {"", " ", " \n\t\r ", "\xE3\x80\x80", "\xC2\xA0\xE2\x80\xA8"}) {
    EXPECT_TRUE(nothing_to_speak(blank)) << blank;
  }
  // A zero-width space is not white space, so it counts as something to speak.
  for (const char* text : {"a", " a ", "-", "\xE2\x80\x8B"}) EXPECT_FALSE(nothing_to_speak(text)) << text;
}

}  // namespace
}  // namespace shell
