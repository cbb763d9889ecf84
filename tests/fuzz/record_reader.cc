// The strict reader of stored sign-in records against nlohmann's JSON reader.
//
// nlohmann's reader decides what is JSON; the record's rules then pick the
// fields. The strict reader must give a record exactly when that reference
// does, and the same record. Where the two readers differ on purpose, the
// reference says "no record":
//   - a key given twice in the record object (nlohmann keeps the last);
//   - nesting deeper than 128 (nlohmann has no limit);
//   - a leading byte-order mark (nlohmann skips it; it is not JSON white
//     space);
//   - a NUL byte (nlohmann takes it for the end of the text; it is never
//     JSON outside a string nor raw inside one).
// nlohmann refuses a number beyond the range of a double, which the grammar
// allows and the strict reader skips in a member it does not know (and
// refuses as "v" or "updated_at"): for such a text the reference has no
// answer and only the round trip is checked.
// "v" and "updated_at" must be written as integers: 1.0 or 1e0 are numbers to
// nlohmann but no record (the reference checks the number's kind).
//
// The stored form round-trips: the text written for the record read, or for
// a record filled with any two texts from the input, reads back the same
// under both readers (the strict one gives it only when it is valid).
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fuzz_check.h"
#include "utf8.h"
#include "signin/record.h"

namespace {

using nlohmann::json;

constexpr std::size_t kMaxDepth = 128;

// Walks the document once for what the tree does not show: repeated keys of
// the outermost object and the depth of nesting.
class Shape : public nlohmann::json_sax<json> {
 public:
  bool repeated_key = false;
  bool number_overflow = false;
  std::size_t max_depth = 0;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return open(); }
  bool key(string_t& key) override {
    if (depth_ == 1 && !keys_.insert(key).second) repeated_key = true;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override {
    number_overflow = error.id == 406;  // out_of_range.406: number overflow
    return false;
  }

 private:
  bool open() {
    ++depth_;
    if (depth_ > max_depth) max_depth = depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }
  std::size_t depth_ = 0;
  std::set<std::string> keys_;
};

std::optional<std::int64_t> as_int64(const json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)) {
    return static_cast<std::int64_t>(value.get<std::uint64_t>());
  }
  return std::nullopt;
}

std::optional<signin::SharedRecord> record_of(const std::optional<std::int64_t>& v, const json& user_id,
                                              const json& refresh_token, const json* updated_at) {
  if (!v || *v < 0 || *v > 255 || !user_id.is_string() || !refresh_token.is_string()) return std::nullopt;
  signin::SharedRecord record;
  record.v = static_cast<std::uint8_t>(*v);
  record.user_id = user_id.get<std::string>();
  record.refresh_token = refresh_token.get<std::string>();
  record.updated_at = 0;
  if (updated_at) {
    const auto at = as_int64(*updated_at);
    if (!at) return std::nullopt;
    record.updated_at = *at;
  }
  if (record.v != signin::kRecordVersion || !signin::is_valid_user_id(record.user_id) ||
      !signin::is_valid_refresh_token(record.refresh_token)) {
    return std::nullopt;
  }
  return record;
}

// The record the text must give; `undecided` is set when nlohmann cannot say.
std::optional<signin::SharedRecord> reference_record(std::string_view text, bool& undecided) {
  undecided = false;
  if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != std::string_view::npos) return std::nullopt;
  Shape shape;
  if (!json::sax_parse(text.begin(), text.end(), &shape)) {
    undecided = shape.number_overflow;
    return std::nullopt;
  }
  if (shape.repeated_key || shape.max_depth > kMaxDepth) return std::nullopt;
  const json doc = json::parse(text.begin(), text.end(), nullptr, false);
  FUZZ_CHECK(!doc.is_discarded(), "nlohmann's event reader took " + fuzz::shown(text) + ", its tree reader not");

  if (doc.is_object()) {
    if (!doc.contains("v") || !doc.contains("user_id") || !doc.contains("refresh_token")) return std::nullopt;
    const auto found = doc.find("updated_at");
    return record_of(as_int64(doc.at("v")), doc.at("user_id"), doc.at("refresh_token"),
                     found == doc.end() ? nullptr : &*found);
  }
  if (doc.is_array() && (doc.size() == 3 || doc.size() == 4)) {
    return record_of(as_int64(doc[0]), doc[1], doc[2], doc.size() == 4 ? &doc[3] : nullptr);
  }
  return std::nullopt;
}

std::string shown(const std::optional<signin::SharedRecord>& record) {
  if (!record) return "no record";
  return "{v=" + std::to_string(record->v) + " user_id=" + fuzz::shown(record->user_id) +
         " refresh_token=" + fuzz::shown(record->refresh_token) +
         " updated_at=" + std::to_string(record->updated_at) + "}";
}

bool same(const signin::SharedRecord& a, const signin::SharedRecord& b) {
  return a.v == b.v && a.user_id == b.user_id && a.refresh_token == b.refresh_token && a.updated_at == b.updated_at;
}

bool same(const std::optional<signin::SharedRecord>& a, const std::optional<signin::SharedRecord>& b) {
  return a.has_value() == b.has_value() && (!a || same(*a, *b));
}

// The stored form of `record` reads back as the same record.
void check_round_trip(const signin::SharedRecord& record, bool must_be_valid) {
  const std::string stored = signin::shared_record_to_json(record);
  const bool valid = record.v == signin::kRecordVersion && signin::is_valid_user_id(record.user_id) &&
                     signin::is_valid_refresh_token(record.refresh_token);
  FUZZ_CHECK(valid || !must_be_valid, "a record read is invalid: " + shown(record));

  const auto strict = signin::parse_shared_record(stored);
  FUZZ_CHECK(valid ? strict && same(*strict, record) : !strict,
             "stored " + fuzz::shown(stored) + " of " + shown(record) + " reads as " + shown(strict));

  const json doc = json::parse(stored, nullptr, false);
  if (!fuzz::is_valid_utf8(record.user_id) || !fuzz::is_valid_utf8(record.refresh_token)) return;
  const auto field = [&doc](const char* key) { return doc.is_object() && doc.contains(key) ? doc.at(key) : json(); };
  FUZZ_CHECK(doc.is_object() && doc.size() == 4 && field("v") == record.v && field("user_id") == record.user_id &&
                 field("refresh_token") == record.refresh_token && field("updated_at") == record.updated_at,
             "stored " + fuzz::shown(stored) + " of " + shown(record) + " is not the record as JSON");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);

  const auto strict = signin::parse_shared_record(text);
  bool undecided = false;
  const auto reference = reference_record(text, undecided);
  FUZZ_CHECK(undecided || same(strict, reference),
             "input " + fuzz::shown(text) + "\n strict reader: " + shown(strict) + "\n reference:     " + shown(reference));
  if (strict) check_round_trip(*strict, true);

  // Any two texts as a record filled by hand: up to the first line feed, and the rest.
  const std::size_t cut = text.find('\n');
  signin::SharedRecord by_hand;
  by_hand.user_id = std::string(text.substr(0, cut));
  by_hand.refresh_token = cut == std::string_view::npos ? std::string() : std::string(text.substr(cut + 1));
  by_hand.updated_at = static_cast<std::int64_t>(size) - 1000;
  check_round_trip(by_hand, false);
  return 0;
}
