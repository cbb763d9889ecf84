// Reading call messages and making reply values in a script context of the
// test's own, as the bridge does in the host's.
#include "js_value.h"

#include <jsc/jsc.h>

#include <gtest/gtest.h>

#include <string>

// The engine keeps some of its own allocations (atoms of the global object,
// machine code) where the leak checker does not look; they are not ours.
// Objects of this code come from GLib's allocator, which this leaves checked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libjavascriptcoregtk-4.1.so\n"; }

namespace host {
namespace {

using namespace std::string_literals;

constexpr const char* kKey = "0123456789abcdef0123456789abcdef";

class MessageReaderTest : public ::testing::Test {
 protected:
  // One context for the whole run, as the host has one: the engine's own
  // teardown is no business of these tests.
  static JSCContext* shared_context() {
    static JSCContext* context = jsc_context_new();
    return context;
  }

  MessageReaderTest() : context_(GRef<JSCContext>::retain(shared_context())) {}

  // The message that `script` evaluates to.
  GRef<JSCValue> message(const std::string& script) {
    GRef<JSCValue> value = GRef<JSCValue>::adopt(jsc_context_evaluate(context_.get(), script.c_str(), -1));
    EXPECT_EQ(jsc_context_get_exception(context_.get()), nullptr) << script;
    return value;
  }

  // A keyed message for `cmd` whose arguments `args` (script) evaluates to.
  GRef<JSCValue> call(const std::string& args, const std::string& cmd = "'c'") {
    return message("(function () { return {key: '" + std::string(kKey) + "', cmd: " + cmd + ", args: " + args +
                   "}; })()");
  }

  Result<Payload> read(const std::string& args, const Budget& budget = kCallBudget) {
    const GRef<JSCValue> value = call(args);
    const MessageReader reader(value.get(), kKey, budget);
    EXPECT_TRUE(reader.keyed());
    return reader.payload();
  }

  Json json(const std::string& args, const Budget& budget = kCallBudget) {
    auto payload = read(args, budget);
    if (!payload) {
      ADD_FAILURE() << args << ": " << payload.error().message;
      return nullptr;
    }
    return std::get<Json>(payload.value());
  }

  std::string error(const std::string& args, const Budget& budget = kCallBudget) {
    auto payload = read(args, budget);
    if (payload) {
      ADD_FAILURE() << args << " was read";
      return {};
    }
    return payload.error().message;
  }

  // What a page receives for `value`, as JSON text.
  std::string page_view(const Json& value) {
    GRef<JSCValue> js = js_value(context_.get(), value);
    GCharPtr text(jsc_value_to_json(js.get(), 0));
    return text ? text.get() : "(none)";
  }

  GRef<JSCContext> context_;
};

TEST_F(MessageReaderTest, OnlyKeyedMessagesAreRead) {
  for (const char* script : {"({cmd: 'c', args: {}})", "({key: 'guess', cmd: 'c'})", "'text'", "null", "[1]",
                             "({key: {toString() { return 'x'; }}, cmd: 'c'})"}) {
    const GRef<JSCValue> value = message(script);
    EXPECT_FALSE(MessageReader(value.get(), kKey).keyed()) << script;
  }
  const GRef<JSCValue> no_command = message("({key: '" + std::string(kKey) + "'})");
  const MessageReader reader(no_command.get(), kKey);
  ASSERT_TRUE(reader.keyed());
  EXPECT_EQ(reader.command().value(), "");
  EXPECT_EQ(std::get<Json>(reader.payload().value()), Json::object()) << "no arguments are none";
}

TEST_F(MessageReaderTest, CommandNamesArriveWhole) {
  const struct {
    const char* cmd;
    std::string name;
  } cases[] = {
      {"'morva_app_ready'", "morva_app_ready"},
      {"'size\\ud800x'", "size\xEF\xBF\xBDx"},          // a lone surrogate becomes U+FFFD
      {"'a\\udc00'", "a\xEF\xBF\xBD"},
      {"'\\ud83d\\ude00'", "\xF0\x9F\x98\x80"},          // a pair stays the character it is
      {"'tts_stop\\u0000x'", std::string("tts_stop\0x", 10)},
  };
  for (const auto& c : cases) {
    const GRef<JSCValue> value = call("{}", c.cmd);
    const MessageReader reader(value.get(), kKey);
    ASSERT_TRUE(reader.keyed()) << c.cmd;
    EXPECT_EQ(reader.command().value(), c.name) << c.cmd;
  }
  const GRef<JSCValue> long_name = call("{}", "'x'.repeat(11)");
  const MessageReader reader(long_name.get(), kKey, Budget{10, 10, 10});
  ASSERT_TRUE(reader.keyed());
  EXPECT_EQ(reader.command().error().message, "the command name is too long: more than 10 characters");
}

TEST_F(MessageReaderTest, ArgumentsAsJson) {
  const struct {
    const char* args;
    Json want;
  } cases[] = {
      {"{}", Json::object()},
      {"{op: 'size', width: 800, height: 600.5, on: true, none: null}",
       {{"op", "size"}, {"width", 800}, {"height", 600.5}, {"on", true}, {"none", nullptr}}},
      {"{a: undefined, b: [undefined, NaN, Infinity, -0], c: 1e21, d: 2 ** 53, e: -(2 ** 60)}",
       {{"b", {nullptr, nullptr, nullptr, 0}}, {"c", 1e21}, {"d", 9007199254740992.0},
        {"e", -1152921504606846976.0}}},
      {"[1, 'two', [3]]", {1, "two", {3}}},
      {"null", nullptr},
      {"'text'", "text"},
      {"{__proto__: null, ['__proto__']: 1}", {{"__proto__", 1}}},
      {"{d: new Date(0), m: new Map([[1, 2]])}", {{"d", Json::object()}, {"m", Json::object()}}},
  };
  for (const auto& c : cases) EXPECT_EQ(json(c.args), c.want) << c.args;
}

TEST_F(MessageReaderTest, TextsAndKeysArriveWhole) {
  const std::string fffd = "\xEF\xBF\xBD";
  const Json got = json(
      "{'a\\ud800b': 'x\\udfffy', a: 1, 'k\\u0000y': '\\u0000', '\\u0000': '\\u0000\\u0000z', n: '\\u00001',"
      " s: '\\ud83d\\ude00'}");
  const Json want = {{"a" + fffd + "b", "x" + fffd + "y"},
                     {"a", 1},
                     {std::string("k\0y", 3), std::string("\0", 1)},
                     {std::string("\0", 1), std::string("\0\0z", 3)},
                     {"n", std::string("\0" "1", 2)},
                     {"s", "\xF0\x9F\x98\x80"}};
  EXPECT_EQ(got, want);
}

TEST_F(MessageReaderTest, LongTextsTravelBesideTheJson) {
  // A text of 2 Mi characters with what would need escaping in JSON text, and
  // texts around the length from which a text travels beside it.
  const Json got = json(
      "(function () { var big = 'A\"\\\\\\u0000\\ud800xyz'.repeat(1 << 18);"
      " return {data: big, list: [big + 'z', '\\u0000' + 'q'.repeat(1025)], short: 'q'.repeat(1024)}; })()");
  std::string big;
  for (int i = 0; i < (1 << 18); ++i) big += "A\"\\\0\xEF\xBF\xBDxyz"s;
  EXPECT_EQ(got.at("data"), big);
  EXPECT_EQ(got.at("list").at(0), big + "z");
  EXPECT_EQ(got.at("list").at(1), "\0"s + std::string(1025, 'q'));
  EXPECT_EQ(got.at("short"), std::string(1024, 'q'));
}

TEST_F(MessageReaderTest, ABudgetOfValuesTextAndDepth) {
  const Budget small{10, 20, 3};
  EXPECT_EQ(json("[1, 2, 3, 4, 5, 6, 7, 8, 9]", small), (Json{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(error("[1, 2, 3, 4, 5, 6, 7, 8, 9, 10]", small), "the arguments are too large: more than 10 values");
  EXPECT_EQ(error("{a: {b: {}}, c: {d: {}}, e: {f: {}}, g: {h: {}}, i: 1, j: 2}", small),
            "the arguments are too large: more than 10 values");
  EXPECT_EQ(json("{abcde: 'fghij', klmno: 'pqrst'}", small), (Json{{"abcde", "fghij"}, {"klmno", "pqrst"}}));
  EXPECT_EQ(error("{abcde: 'fghij', klmno: 'pqrstu'}", small),
            "the arguments are too large: more than 20 characters of text");
  EXPECT_EQ(json("[[[]]]", small), Json::parse("[[[]]]"));
  EXPECT_EQ(error("[[[[]]]]", small), "the arguments are nested too deeply: more than 3 levels");
  EXPECT_EQ(error("(function () { var a = []; a.push(a); return a; })()", small),
            "the arguments are nested too deeply: more than 3 levels");
}

TEST_F(MessageReaderTest, SharedReferencesAndSparseArraysStopAtTheBudget) {
  // 2^40 leaves through shared references, and arrays far longer than what
  // they hold: each is refused as soon as it is over, not walked in full.
  EXPECT_EQ(error("(function () { var a = [0]; for (var i = 0; i < 40; i++) a = [a, a]; return {a: a}; })()"),
            "the arguments are too large: more than 100000 values");
  EXPECT_EQ(error("(function () { var o = {v: 0}; for (var i = 0; i < 40; i++) o = {l: o, r: o};"
                  " return o; })()"),
            "the arguments are too large: more than 100000 values");
  EXPECT_EQ(error("(function () { var s = []; s.length = 10000000; return {s: s}; })()"),
            "the arguments are too large: more than 100000 values");
  EXPECT_EQ(error("(function () { var s = []; s[4294967294] = 1; return [s]; })()"),
            "the arguments are too large: more than 100000 values");
  const Json at_budget = json("(function () { var s = []; s.length = 99999; return s; })()");
  EXPECT_EQ(at_budget.size(), 99999u);
  EXPECT_EQ(error("(function () { var s = []; s.length = 100000; return s; })()"),
            "the arguments are too large: more than 100000 values");
}

TEST_F(MessageReaderTest, BytesAndFaults) {
  const GRef<JSCValue> bytes = message("({key: '" + std::string(kKey) + "', cmd: 'c', bytes: '\\u0000a\\u00ff'})");
  const auto payload = MessageReader(bytes.get(), kKey).payload();
  ASSERT_TRUE(payload);
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(payload.value()), (std::vector<std::uint8_t>{0, 'a', 0xFF}));

  const GRef<JSCValue> too_many = message("({key: '" + std::string(kKey) + "', cmd: 'c', bytes: 'x'.repeat(21)})");
  EXPECT_EQ(MessageReader(too_many.get(), kKey, Budget{10, 20, 3}).payload().error().message,
            "the bytes payload is too large: more than 20 bytes");

  // The page could not send its arguments and says why.
  const GRef<JSCValue> fault =
      message("({key: '" + std::string(kKey) + "', cmd: 'c', fault: 'cannot \\ud800' + 'x'.repeat(5000)})");
  const auto reason = MessageReader(fault.get(), kKey).payload();
  ASSERT_FALSE(reason);
  EXPECT_EQ(reason.error().message, "cannot \xEF\xBF\xBD" + std::string(1024 - 8, 'x'));
}

TEST_F(MessageReaderTest, RepliesAsThePageSeesThem) {
  EXPECT_EQ(page_view(nullptr), "null");
  EXPECT_EQ(page_view(true), "true");
  EXPECT_EQ(page_view(-3), "-3");
  EXPECT_EQ(page_view(2.5), "2.5");
  EXPECT_EQ(page_view(std::string("a\0b", 3)), "\"a\\u0000b\"");
  EXPECT_EQ(page_view("\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"), "\"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85\"");
  EXPECT_EQ(page_view("bad \xFF byte"), "\"bad \xEF\xBF\xBD byte\"");
  EXPECT_EQ(page_view("\xED\xA0\x80"), "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"");  // an encoded surrogate
  EXPECT_EQ(page_view(Json{{"signed_in", false}, {"list", {1, "x\xFF"}}}),
            "{\"list\":[1,\"x\xEF\xBF\xBD\"],\"signed_in\":false}");
  EXPECT_EQ(page_view(Json::array()), "[]");

  // Error texts pass the engine as ASCII JSON text.
  EXPECT_EQ(error_text("Command a\0b\xD8\xB3 not allowed by ACL"s),
            "\"Command a\\u0000b\\u0633 not allowed by ACL\"");
  EXPECT_EQ(error_text("bad \xFF byte"), "\"bad \\ufffd byte\"");
}

}  // namespace
}  // namespace host
