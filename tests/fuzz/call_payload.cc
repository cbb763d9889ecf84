// The reading of a call's arguments out of script values (host::MessageReader
// over JavaScriptCore values, as the bridge reads every call) within a budget.
//
// The input is JSON that describes the arguments; besides plain values it may
// hold {"$ref": n} (the n-th array or object made so far, counted modulo their
// number: shared references and cycles), {"$sparse": n} (an array of length n
// with no elements), {"$undefined": 0} and, as the whole input,
// {"$bytes": "text"} (a bytes payload). A first byte "B" reads under the
// calls' real budget, anything else under a small one that fuzzing reaches.
//
// The reference expands the value as the page's copy would: arguments within
// every limit of the budget (values, characters of text and keys, depth) come
// out as that expansion (undefined left out of objects and null in arrays, as
// in JSON); over a limit, the call fails with the text of a limit that the
// expansion really exceeds, in bounded time whatever the sharing or the length.
#include <jsc/jsc.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "js_value.h"
#include "utf8.h"

namespace {

using host::Json;

constexpr std::string_view kKey = "fuzz-key";
constexpr host::Budget kSmallBudget{200, 3000, 8};

JSCContext* context() {
  static JSCContext* const made = jsc_context_new();
  return made;
}

// The value graph both sides are built from.
struct Node {
  enum Kind { Null, Undefined, Boolean, Number, Text, Array, Object, Sparse } kind = Null;
  bool flag = false;
  double number = 0;
  std::string text;
  std::vector<std::size_t> items;                            // node ids
  std::vector<std::pair<std::string, std::size_t>> members;  // name, node id
  std::uint32_t length = 0;                                  // of a sparse array
};

Node of(Node::Kind kind) {
  Node node;
  node.kind = kind;
  return node;
}

class Graph {
 public:
  std::vector<Node> nodes;
  std::vector<std::size_t> containers;  // in the order they were made

  std::size_t add(const Json& spec) {
    if (spec.is_object() && spec.size() == 1) {
      const auto only = spec.begin();
      const std::string& name = only.key();
      const Json& value = only.value();
      if (name == "$ref" && value.is_number_unsigned()) {
        if (containers.empty()) return push(Node{});
        return containers[value.get<std::uint64_t>() % containers.size()];
      }
      if (name == "$sparse" && value.is_number_unsigned()) {
        Node node = of(Node::Sparse);
        node.length = static_cast<std::uint32_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), 0xFFFFFFFFu));
        const std::size_t id = push(std::move(node));
        containers.push_back(id);
        return id;
      }
      if (name == "$undefined") return push(of(Node::Undefined));
    }
    switch (spec.type()) {
      case Json::value_t::boolean: {
        Node node = of(Node::Boolean);
        node.flag = spec.get<bool>();
        return push(std::move(node));
      }
      case Json::value_t::number_integer:
      case Json::value_t::number_unsigned:
      case Json::value_t::number_float: {
        Node node = of(Node::Number);
        node.number = spec.get<double>();
        return push(std::move(node));
      }
      case Json::value_t::string: {
        Node node = of(Node::Text);
        node.text = spec.get<std::string>();
        return push(std::move(node));
      }
      case Json::value_t::array: {
        const std::size_t id = push(of(Node::Array));
        containers.push_back(id);
        for (const Json& item : spec) {
          const std::size_t child = add(item);
          nodes[id].items.push_back(child);
        }
        return id;
      }
      case Json::value_t::object: {
        const std::size_t id = push(of(Node::Object));
        containers.push_back(id);
        for (const auto& [name, value] : spec.items()) {
          // Property names go to the engine as C strings; and setting
          // "__proto__" on a plain object sets its prototype, where a page's
          // message (a copy, made as by JSON) has an own property.
          if (name.find('\0') != std::string::npos || name == "__proto__") continue;
          const std::size_t child = add(value);
          nodes[id].members.emplace_back(name, child);
        }
        return id;
      }
      default:
        return push(Node{});
    }
  }

 private:
  std::size_t push(Node node) {
    nodes.push_back(std::move(node));
    return nodes.size() - 1;
  }
};

using ValueRef = host::GRef<JSCValue>;

class Builder {
 public:
  explicit Builder(const Graph& graph) : graph_(graph), made_(graph.nodes.size()) {}

  JSCValue* value(std::size_t id) {
    if (made_[id]) return made_[id].get();
    const Node& node = graph_.nodes[id];
    JSCContext* ctx = context();
    switch (node.kind) {
      case Node::Null: made_[id] = ValueRef::adopt(jsc_value_new_null(ctx)); break;
      case Node::Undefined: made_[id] = ValueRef::adopt(jsc_value_new_undefined(ctx)); break;
      case Node::Boolean: made_[id] = ValueRef::adopt(jsc_value_new_boolean(ctx, node.flag)); break;
      case Node::Number: made_[id] = ValueRef::adopt(jsc_value_new_number(ctx, node.number)); break;
      case Node::Text: made_[id] = text(node.text); break;
      case Node::Sparse: {
        made_[id] = ValueRef::adopt(jsc_value_new_array(ctx, G_TYPE_NONE));
        const ValueRef length = ValueRef::adopt(jsc_value_new_number(ctx, node.length));
        jsc_value_object_set_property(made_[id].get(), "length", length.get());
        break;
      }
      case Node::Array: {
        // Made before its items, so that an item may refer back to it.
        made_[id] = ValueRef::adopt(jsc_value_new_array(ctx, G_TYPE_NONE));
        for (std::size_t i = 0; i < node.items.size(); ++i) {
          jsc_value_object_set_property_at_index(made_[id].get(), static_cast<guint>(i), value(node.items[i]));
        }
        break;
      }
      case Node::Object: {
        made_[id] = ValueRef::adopt(jsc_value_new_object(ctx, nullptr, nullptr));
        for (const auto& [name, child] : node.members) {
          jsc_value_object_set_property(made_[id].get(), name.c_str(), value(child));
        }
        break;
      }
    }
    return made_[id].get();
  }

  static ValueRef text(const std::string& utf8) {
    GBytes* bytes = g_bytes_new(utf8.data(), utf8.size());
    ValueRef made = ValueRef::adopt(jsc_value_new_string_from_bytes(context(), bytes));
    g_bytes_unref(bytes);
    return made;
  }

 private:
  const Graph& graph_;
  std::vector<ValueRef> made_;
};

std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const fuzz::Decoded decoded = fuzz::next_code_point(utf8, at);
    units += decoded.c >= 0x10000 ? 2 : 1;
    at += decoded.length;
  }
  return units;
}

// The page's copy of the arguments, or which limits it runs over.
struct Expansion {
  const Graph& graph;
  const host::Budget& budget;
  std::size_t values = 0;
  std::size_t text = 0;
  bool too_many = false, too_long = false, too_deep = false;

  bool over() const { return too_many || too_long || too_deep; }

  // The copy of node `id` at `depth`; none for undefined. Stops early once
  // over a limit.
  std::optional<Json> copy(std::size_t id, std::size_t depth) {
    if (over()) return Json();
    if (++values > budget.values) {
      too_many = true;
      return Json();
    }
    const Node& node = graph.nodes[id];
    switch (node.kind) {
      case Node::Null: return Json();
      case Node::Undefined: return std::nullopt;
      case Node::Boolean: return Json(node.flag);
      case Node::Number: return std::isfinite(node.number) ? Json(node.number) : Json();
      case Node::Text:
        text += utf16_length(node.text);
        if (text > budget.text) too_long = true;
        return Json(node.text);
      default: break;
    }
    if (depth >= budget.depth) {
      too_deep = true;
      return Json();
    }
    if (node.kind == Node::Sparse) {
      if (node.length > budget.values - values) {
        too_many = true;
        return Json();
      }
      values += node.length;  // each hole is copied as undefined
      return Json(std::vector<Json>(node.length, Json()));
    }
    if (node.kind == Node::Array) {
      Json list = Json::array();
      for (const std::size_t item : node.items) {
        auto copied = copy(item, depth + 1);
        list.push_back(copied ? std::move(*copied) : Json());
        if (over()) return Json();
      }
      return list;
    }
    Json object = Json::object();
    for (const auto& [name, child] : node.members) {
      text += utf16_length(name);
      if (text > budget.text) too_long = true;
      auto copied = copy(child, depth + 1);
      if (over()) return Json();
      if (copied) object[name] = std::move(*copied);  // a name given twice: the last value
    }
    return object;
  }
};

// Numbers compared as the doubles they stand for.
bool same(const Json& a, const Json& b) {
  if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
  if (a.type() != b.type()) return false;
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!same(a[i], b[i])) return false;
    }
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (const auto& [name, value] : a.items()) {
      const auto found = b.find(name);
      if (found == b.end() || !same(value, *found)) return false;
    }
    return true;
  }
  return a == b;
}

std::string shown(const Json& value) { return fuzz::shown(value.dump(-1, ' ', false, Json::error_handler_t::replace).substr(0, 2000)); }

ValueRef message_with(const char* field, JSCValue* value) {
  JSCContext* ctx = context();
  ValueRef message = ValueRef::adopt(jsc_value_new_object(ctx, nullptr, nullptr));
  const ValueRef key = Builder::text(std::string(kKey));
  const ValueRef cmd = Builder::text("fuzz_command");
  jsc_value_object_set_property(message.get(), "key", key.get());
  jsc_value_object_set_property(message.get(), "cmd", cmd.get());
  if (value) jsc_value_object_set_property(message.get(), field, value);
  return message;
}

void check_bytes(const std::string& text, const host::Budget& budget) {
  const ValueRef value = Builder::text(text);
  const ValueRef message = message_with("bytes", value.get());
  const host::MessageReader reader(message.get(), kKey, budget);
  FUZZ_CHECK(reader.keyed() && reader.command().ok(), "the bytes message is not read");
  const auto payload = reader.payload();

  std::vector<std::uint8_t> expected;
  bool all_bytes = true;
  for (std::size_t at = 0; at < text.size();) {
    const fuzz::Decoded decoded = fuzz::next_code_point(text, at);
    if (decoded.c > 0xFF) all_bytes = false;
    expected.push_back(static_cast<std::uint8_t>(decoded.c));
    at += decoded.length;
  }
  const std::string what = "bytes text " + fuzz::shown(text);
  if (utf16_length(text) > budget.text) {
    FUZZ_CHECK(!payload && payload.error().message == "the bytes payload is too large: more than " +
                                                          std::to_string(budget.text) + " bytes",
               what + ": not refused as too large");
  } else if (!all_bytes) {
    FUZZ_CHECK(!payload && payload.error().message == "the bytes payload is malformed", what + ": not refused");
  } else {
    FUZZ_CHECK(payload && std::holds_alternative<std::vector<std::uint8_t>>(payload.value()) &&
                   std::get<std::vector<std::uint8_t>>(payload.value()) == expected,
               what + ": wrong bytes " + (payload ? std::string() : payload.error().message));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  const bool call_budget = text.starts_with('B');
  if (call_budget) text.remove_prefix(1);
  const host::Budget& budget = call_budget ? host::kCallBudget : kSmallBudget;
  const Json spec = Json::parse(text.begin(), text.end(), nullptr, false);
  if (spec.is_discarded()) return 0;

  if (spec.is_object() && spec.size() == 1 && spec.contains("$bytes") && spec["$bytes"].is_string()) {
    check_bytes(spec["$bytes"].get<std::string>(), budget);
    return 0;
  }

  Graph graph;
  const std::size_t root = graph.add(spec);
  Builder builder(graph);
  const bool no_args = graph.nodes[root].kind == Node::Undefined;
  const ValueRef message = message_with("args", no_args ? nullptr : builder.value(root));
  const host::MessageReader reader(message.get(), kKey, budget);
  FUZZ_CHECK(reader.keyed() && reader.command().ok() && reader.command().value() == "fuzz_command",
             "the message is not read");
  const auto payload = reader.payload();

  Expansion expansion{graph, budget};
  const auto expected = no_args ? std::optional<Json>(Json::object()) : expansion.copy(root, 0);
  const std::string what = "arguments " + shown(spec);
  if (!expansion.over()) {
    FUZZ_CHECK(payload && std::holds_alternative<Json>(payload.value()),
               what + ": refused with " + fuzz::shown(payload ? std::string() : payload.error().message));
    const Json& got = std::get<Json>(payload.value());
    const Json want = expected ? *expected : Json();
    FUZZ_CHECK(same(got, want), what + ": read as " + shown(got) + ", expected " + shown(want));
    return 0;
  }
  FUZZ_CHECK(!payload, what + ": taken over the budget as " + shown(std::get<Json>(payload.value())));
  const std::string& reason = payload.error().message;
  // The copy stops at the first limit it meets, going through the names in
  // the engine's order (integer-like names first), which may be another
  // limit than the one the reference meets first.
  const bool any_limit =
      reason == "the arguments are too large: more than " + std::to_string(budget.values) + " values" ||
      reason == "the arguments are too large: more than " + std::to_string(budget.text) + " characters of text" ||
      reason == "the arguments are nested too deeply: more than " + std::to_string(budget.depth) + " levels";
  FUZZ_CHECK(any_limit && payload.error().kind == host::ErrorKind::InvalidArgs,
             what + ": refused with " + fuzz::shown(reason));
  return 0;
}
