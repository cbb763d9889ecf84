/*
 * Reads command arguments by key out of a payload and checks both the values and the full error
 * texts. A getter gives a result that holds either the value or an error, and the optional getters
 * can also succeed with nothing inside. The first test takes one object through matching and
 * mismatching getters; the others use payloads that have no keys, which are raw bytes and a JSON
 * array.
 */
#include "host/args.h"

#include <gtest/gtest.h>

namespace host {
namespace {

Payload json(const char* text) { return Json::parse(text); }

TEST(Args, DecodesNamedArgumentsWithTheFrameworkTexts) {
  const Payload payload = json(R"({"op":"size","width":null,"height":800.5,"n":3,"s":"800","neg":-1,"f":1.5,"id":7})");
  const Args args("morva_window_ctl", payload);
  EXPECT_EQ(args.text("op").value(), "size");
  EXPECT_FALSE(args.optional_number("width").value().has_value()) << "null counts as absent";
  EXPECT_FALSE(args.optional_number("missing").value().has_value());
  EXPECT_EQ(args.optional_number("height").value(), 800.5);
  EXPECT_EQ(args.optional_unsigned("n").value(), 3u);

  // The error has two halves: a fixed opening with the key and the command, then the reason. The
  // lines below vary only the reason.
  EXPECT_EQ(args.text("missing").error().message,
            "invalid args `missing` for command `morva_window_ctl`: command morva_window_ctl missing required key missing");
  EXPECT_EQ(args.text("width").error().message,
            "invalid args `width` for command `morva_window_ctl`: invalid type: null, expected a string")
      << "null for a required argument is a type mismatch";
  EXPECT_EQ(args.optional_number("s").error().message,
            "invalid args `s` for command `morva_window_ctl`: invalid type: string \"800\", expected a number");
  EXPECT_EQ(args.optional_text("n").error().message,
            "invalid args `n` for command `morva_window_ctl`: invalid type: integer `3`, expected a string");
  // Nothing is converted or rounded: -1, 1.5 and the text "800" are errors, not absent values,
  // although the argument is optional.
  EXPECT_FALSE(args.optional_unsigned("neg"));
  EXPECT_FALSE(args.optional_unsigned("f"));
  EXPECT_FALSE(args.optional_unsigned("s"));
}

TEST(Args, EveryKeyFailsOnABytesPayload) {
  const Payload bytes = std::vector<std::uint8_t>{1, 2, 3};
  const Args args("morva_talvex_chunk", bytes);
  const std::string expected =
      "invalid args `data` for command `morva_talvex_chunk`: command morva_talvex_chunk expected a value for key "
      "data but the IPC call used a bytes payload";
  EXPECT_EQ(args.text("data").error().message, expected);
  // A bytes payload is not the same as a missing key: here the optional getter fails as well,
  // instead of succeeding with nothing.
  EXPECT_FALSE(args.optional_text("data"));
}

TEST(Args, APayloadThatIsNoObjectHasNoKeys) {
  const Payload payload = json("[1,2]");
  const Args args("tts_speak", payload);
  EXPECT_FALSE(args.text("text"));
  // An array behaves like an object without the key, so the result is a success (value() is
  // usable) that holds no text.
  EXPECT_FALSE(args.optional_text("lang").value().has_value());
}

}  // namespace
}  // namespace host
