// Reading the context: every field of ours is checked for its type and range,
// so that the rest of the program can trust the SuiteContext it is given.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "platform/codepage/cp437.h"
#include "platform/suite/context_fields.h"
#include "platform/suite/context_file.h"
#include "platform/suite/json_text.h"

namespace suite {
namespace {

using Json = nlohmann::ordered_json;

// What is wrong with one field; DecodeContext puts the file name before it.
struct Invalid : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A value's text as it appears in an error line: short, so that the line
// stays one readable line whatever the file holds.
std::string Shortened(std::string text) {
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}

// A value as it appears in an error line: ASCII only, and short.
std::string Show(const Json& value) { return Shortened(value.dump(-1, ' ', true)); }

std::string Quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

// `where` makes the start of the error line (a string, or a function that
// makes one): a zone table holds a thousand values, and their places are
// spelled out only for the one that is wrong.
std::string Where(const std::string& where) { return where; }
template <typename Make>
std::string Where(const Make& where) {
  return where();
}

template <typename At>
std::int64_t CheckedInteger(const Json& value, std::int64_t low, std::int64_t high, const At& at) {
  if (!value.is_number_integer()) throw Invalid(Where(at) + Show(value) + " is not an integer");
  // nlohmann keeps every non-negative integer as unsigned, up to 2^64 - 1.
  const bool inRange = value.is_number_unsigned()
                           ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(high) &&
                                 static_cast<std::int64_t>(value.get<std::uint64_t>()) >= low
                           : value.get<std::int64_t>() >= low && value.get<std::int64_t>() <= high;
  if (!inRange)
    throw Invalid(Where(at) + Show(value) + " is out of range (" + std::to_string(low) + " to " + std::to_string(high) +
                  ")");
  return value.get<std::int64_t>();
}

template <typename At>
Int Int16(const Json& value, const At& at) {
  return static_cast<Int>(CheckedInteger(value, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max(), at));
}

// The code point that starts at `offset` of valid UTF-8 (nlohmann has checked
// the encoding), and its place in characters counted from 1.
std::string DescribeCharacterAt(const std::string& utf8, std::size_t offset) {
  std::size_t position = 1;
  for (std::size_t i = 0; i < offset; ++i)
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) ++position;
  const auto lead = static_cast<unsigned char>(utf8[offset]);
  const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  char32_t cp = more == 3 ? lead & 0x07 : more == 2 ? lead & 0x0F : more == 1 ? lead & 0x1F : lead;
  for (int k = 1; k <= more && offset + k < utf8.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(utf8[offset + k]) & 0x3F);
  char hex[16];
  std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(cp));
  return std::string("character ") + hex + " at position " + std::to_string(position);
}

template <typename At>
Text CodePageText(const Json& value, const At& at) {
  if (!value.is_string()) throw Invalid(Where(at) + Show(value) + " is not a string");
  const auto& utf8 = value.get_ref<const std::string&>();
  std::size_t bad = 0;
  std::optional<std::string> text = cp437::FromUtf8(utf8, &bad);
  if (!text) throw Invalid(Where(at) + DescribeCharacterAt(utf8, bad) + " is not in code page 437");
  return *std::move(text);
}

const Json& Member(const Json& table, const char* key, const std::string& where) {
  const auto it = table.find(key);
  if (it == table.end()) throw Invalid(where + "\"" + key + "\" is missing");
  return *it;
}

std::array<int, 3> Triple(const Json& value, const char* key, std::int64_t low, const std::string& where) {
  const std::string at = where + "\"" + key + "\"";
  if (!value.is_array() || value.size() != 3) throw Invalid(at + ": " + Show(value) + " is not an array of 3 integers");
  std::array<int, 3> out{};
  for (std::size_t d = 0; d < 3; ++d)
    out[d] = static_cast<int>(
        CheckedInteger(value[d], low, 32767, [&] { return at + "[" + std::to_string(d) + "]: "; }));
  return out;
}

void Decode(const Json& value, const std::string& where, Int& field) { field = Int16(value, where); }

void Decode(const Json& value, const std::string& where, Text& field) { field = CodePageText(value, where); }

void Decode(const Json& value, const std::string& where, std::array<Text, 31>& field) {
  if (!value.is_array()) throw Invalid(where + Show(value) + " is not an array of 31 strings");
  if (value.size() != field.size())
    throw Invalid(where + "has " + std::to_string(value.size()) + " elements, expected 31");
  for (std::size_t i = 0; i < field.size(); ++i)
    field[i] = CodePageText(value[i], [&] { return where + "element " + std::to_string(i) + ": "; });
}

// The zone table's values as the reader took them straight from the text: a
// thousand numbers cost far less kept bare than as elements of a document.
// `bare` says whether the "values" the table ends with was read this way; if
// any element was not an integer, the whole array went to the document
// instead, so that every message about it stays the same.
struct ZoneNumber {
  std::uint64_t bits;
  bool isUnsigned;
};
struct BareZoneValues {
  bool bare = false;
  std::vector<ZoneNumber> numbers;
};

Json AsJson(const ZoneNumber& n) {
  return n.isUnsigned ? Json(n.bits) : Json(static_cast<std::int64_t>(n.bits));
}

void Decode(const Json& value, const std::string& where, ZoneTable& table, const BareZoneValues& bareValues) {
  if (!value.is_object()) throw Invalid(where + Show(value) + " is not an object with lower, extent and values");
  for (const auto& [key, unused] : value.items())
    if (key != "lower" && key != "extent" && key != "values") throw Invalid(where + "unknown key " + Show(Json(key)));
  const auto lower = Triple(Member(value, "lower", where), "lower", -32768, where);
  const auto extent = Triple(Member(value, "extent", where), "extent", 1, where);
  for (int d = 0; d < 3; ++d)
    if (lower[d] > 1 || lower[d] + extent[d] - 1 < 10)
      throw Invalid(where + "does not admit the indexes 1 to 10 in dimension " + std::to_string(d + 1) + " (lower " +
                    std::to_string(lower[d]) + ", extent " + std::to_string(extent[d]) + ")");
  const Json& values = Member(value, "values", where);
  const bool bare = bareValues.bare;
  const std::size_t size = bare ? bareValues.numbers.size() : values.size();
  const std::uint64_t count = std::uint64_t(extent[0]) * std::uint64_t(extent[1]) * std::uint64_t(extent[2]);
  if (!values.is_array() || size != count)
    throw Invalid(where + "\"values\" is not an array of " + std::to_string(count) + " integers (" +
                  std::to_string(extent[0]) + " x " + std::to_string(extent[1]) + " x " + std::to_string(extent[2]) +
                  ")");
  table.lower = lower;
  table.extent = extent;
  table.values.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto at = [&] { return where + "\"values\"[" + std::to_string(i) + "]: "; };
    if (!bare) {
      table.values[i] = Int16(values[i], at);
      continue;
    }
    const ZoneNumber& n = bareValues.numbers[i];
    const bool inRange = n.isUnsigned ? n.bits <= std::uint64_t(std::numeric_limits<Int>::max())
                                      : static_cast<std::int64_t>(n.bits) >= std::numeric_limits<Int>::min() &&
                                            static_cast<std::int64_t>(n.bits) <= std::numeric_limits<Int>::max();
    // Out of range: the same check as a document's element, for its message.
    table.values[i] = inRange ? static_cast<Int>(static_cast<std::int64_t>(n.bits)) : Int16(AsJson(n), at);
  }
}

// The fields that name files. The system reads a name up to its first NUL,
// so a name holding one would open another file than the one it spells.
bool NamesAFile(std::string_view field) { return field == "AddressFileName" || field == "ControlFileName"; }

void CheckFileName(const Text& name, const std::string& where) {
  if (const std::size_t nul = name.find('\0'); nul != Text::npos)
    throw Invalid(where + "character U+0000 at position " + std::to_string(nul + 1) + " cannot be in a file name");
}

// The suite's own fields nest three levels at most. A file nested far deeper is
// refused before it is parsed: copying such a value, or writing it back at the
// transfer, recurses once per level and would overflow the stack.
constexpr int kMaxNesting = 512;

// The deepest nesting of arrays and objects in a JSON text, strings skipped.
int NestingDepth(std::string_view json) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

// Checks the whole text as CheckJson does and, in the same pass, builds
// documents of this program's fields only (the last value of a key written
// twice, as a document would keep): the text is read once, and the other
// programs' values, which stay text, cost no memory as documents.
//
// The text it reads has each number beyond a double written as 0 (`beyond`
// lists them): such a number is no value of ours, but another program's is
// kept as written.
class FieldsOnly : public nlohmann::json_sax<Json> {
 public:
  FieldsOnly(const std::unordered_map<std::string_view, Json*>& wanted, BareZoneValues& zone,
             const std::vector<NumberBeyondDouble>& beyond)
      : wanted_(wanted), zone_(zone), beyond_(beyond) {}
  std::string problem;
  // What is wrong with a field of ours that the parser could not tell.
  std::string invalidField;

  bool null() override { return Value([](Dom& d) { return d.null(); }); }
  bool boolean(bool v) override { return Value([&](Dom& d) { return d.boolean(v); }); }
  bool number_integer(number_integer_t v) override {
    if (OursBeyondDouble()) return false;
    if (Bare({static_cast<std::uint64_t>(v), false})) return true;
    return Value([&](Dom& d) { return d.number_integer(v); });
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (OursBeyondDouble()) return false;
    if (Bare({v, true})) return true;
    return Value([&](Dom& d) { return d.number_unsigned(v); });
  }
  bool number_float(number_float_t v, const string_t& s) override {
    if (OursBeyondDouble()) return false;
    return Value([&](Dom& d) { return d.number_float(v, s); });
  }
  bool string(string_t& v) override { return Value([&](Dom& d) { return d.string(v); }); }
  bool binary(binary_t& v) override { return Value([&](Dom& d) { return d.binary(v); }); }
  bool start_object(std::size_t n) override { return Open([&](Dom& d) { return d.start_object(n); }); }
  bool end_object() override { return Close([](Dom& d) { return d.end_object(); }); }
  bool start_array(std::size_t n) override {
    const bool values = valuesNext_ && depth_ == 2;
    if (!Open([&](Dom& d) { return d.start_array(n); })) return false;
    if (values && dom_ != nullptr) readingBare_ = zone_.bare = true;
    return true;
  }
  bool end_array() override {
    if (readingBare_ && depth_ == 3) readingBare_ = false;
    return Close([](Dom& d) { return d.end_array(); });
  }
  bool key(string_t& k) override {
    if (depth_ == 1) {
      field_ = k;
      dom_.reset();
      inZone_ = false;
      if (const auto it = wanted_.find(k); it != wanted_.end()) {
        *it->second = Json();
        dom_ = std::make_unique<Dom>(*it->second);
        if (k == kZoneTable) {
          inZone_ = true;
          ForgetBare();
        }
      }
      return true;
    }
    if (dom_ == nullptr) return true;
    if (depth_ == 2 && inZone_) {
      // A later "values" replaces an earlier one, as in a document.
      valuesNext_ = k == "values";
      if (valuesNext_) ForgetBare();
    }
    return dom_->key(k);
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // nlohmann's text starts with its own tag ("[json.exception.parse_error.101] ").
    problem = e.what();
    if (const auto close = problem.find("] "); close != std::string::npos) problem.erase(0, close + 2);
    return false;
  }

 private:
  using Dom = nlohmann::detail::json_sax_dom_parser<Json>;

  // A member's value ends at depth 1; a value nested deeper goes to the
  // document being built, if any.
  static constexpr std::string_view kZoneTable = "ZoneTable";

  // Counts the number just read: true, with the field's problem, when it
  // stands for a number beyond a double in a field of ours.
  bool OursBeyondDouble() {
    const std::size_t index = numbers_++;
    if (nextBeyond_ == beyond_.size() || beyond_[nextBeyond_].index != index) return false;
    const std::string& text = beyond_[nextBeyond_++].text;
    if (dom_ == nullptr) return false;
    invalidField = "field " + Quoted(field_) + ": " + Shortened(text) + " is out of range";
    return true;
  }

  // An integer directly in the zone table's "values" is kept bare.
  bool Bare(const ZoneNumber& n) {
    if (!readingBare_ || depth_ != 3) return false;
    zone_.numbers.push_back(n);
    return true;
  }
  void ForgetBare() {
    zone_.bare = readingBare_ = false;
    zone_.numbers.clear();
  }
  // Anything but an integer among the values: the numbers so far go to the
  // document, and so does the rest of the array.
  bool GiveUpBare() {
    if (!readingBare_) return true;
    std::vector<ZoneNumber> numbers = std::move(zone_.numbers);
    ForgetBare();
    for (const ZoneNumber& n : numbers)
      if (!(n.isUnsigned ? dom_->number_unsigned(n.bits) : dom_->number_integer(static_cast<std::int64_t>(n.bits))))
        return false;
    return true;
  }

  template <typename Event>
  bool Value(const Event& event) {
    valuesNext_ = false;
    if (dom_ == nullptr) return true;
    if (!GiveUpBare()) return false;
    const bool ok = event(*dom_);
    if (depth_ == 1) dom_.reset();
    return ok;
  }
  template <typename Event>
  bool Open(const Event& event) {
    valuesNext_ = false;
    ++depth_;
    if (depth_ == 1 || dom_ == nullptr) return true;
    if (!GiveUpBare()) return false;
    return event(*dom_);
  }
  template <typename Event>
  bool Close(const Event& event) {
    --depth_;
    if (depth_ == 0 || dom_ == nullptr) return true;
    const bool ok = event(*dom_);
    if (depth_ == 1) dom_.reset();
    return ok;
  }

  const std::unordered_map<std::string_view, Json*>& wanted_;
  BareZoneValues& zone_;
  const std::vector<NumberBeyondDouble>& beyond_;
  std::size_t numbers_ = 0;     // the numbers read so far
  std::size_t nextBeyond_ = 0;  // the first of beyond_ not yet met
  std::string field_;           // the member being read
  std::unique_ptr<Dom> dom_;
  int depth_ = 0;
  bool inZone_ = false;       // the member being read is the zone table
  bool valuesNext_ = false;   // the zone table's "values" key was just read
  bool readingBare_ = false;  // inside the zone table's "values", all integers so far
};

}  // namespace

std::optional<SuiteContext> DecodeContext(std::string_view json, std::string_view fileName, std::string& error) {
  const std::string prefix = std::string(fileName) + ": ";
  // A byte order mark, which some editors put before UTF-8, is no part of the
  // JSON (the parser passes over it too); the context is written back without.
  if (json.starts_with("\xEF\xBB\xBF")) json.remove_prefix(3);
  if (NestingDepth(json) > kMaxNesting) {
    error = prefix + "not valid JSON: nested deeper than " + std::to_string(kMaxNesting) + " levels";
    return std::nullopt;
  }
  // The whole text is checked, but only this program's fields become JSON
  // documents: the other programs' values stay text, exactly as written.
  SuiteContext context;
  std::unordered_map<std::string_view, Json> documents;
  std::unordered_map<std::string_view, Json*> wanted;
  ForEachField(context, [&](std::string_view name, auto&) { wanted.emplace(name, &documents[name]); });
  BareZoneValues zoneValues;
  std::string readable;
  const std::vector<NumberBeyondDouble> beyond = NumbersBeyondDouble(json, readable);
  FieldsOnly reader(wanted, zoneValues, beyond);
  if (!Json::sax_parse(beyond.empty() ? json : std::string_view(readable), &reader)) {
    error = prefix + (!reader.invalidField.empty() ? reader.invalidField
                      : "not valid JSON: " + (reader.problem.empty() ? "not JSON" : reader.problem));
    return std::nullopt;
  }
  const std::size_t start = json.find_first_not_of(" \t\r\n");
  if (json[start] != '{') {
    const char first = json[start];
    const char* type = first == '[' ? "an array" : first == '"' ? "a string" : first == 'n' ? "a null"
                       : first == 't' || first == 'f' ? "a boolean" : "a number";
    error = prefix + "not a JSON object but " + type;
    return std::nullopt;
  }
  context.asRead = ObjectMembers(json);
  std::unordered_map<std::string_view, KeyAsRead*> byName;
  for (KeyAsRead& key : context.asRead) byName.emplace(key.name, &key);
  try {
    ForEachField(context, [&](std::string_view name, auto& field) {
      const auto it = byName.find(name);
      if (it == byName.end()) return;
      const std::string where = "field " + Quoted(name) + ": ";
      if constexpr (std::is_same_v<std::decay_t<decltype(field)>, ZoneTable>)
        Decode(documents[name], where, field, zoneValues);
      else
        Decode(documents[name], where, field);
      if constexpr (std::is_same_v<std::decay_t<decltype(field)>, Text>)
        if (NamesAFile(name)) CheckFileName(field, where);
      // Written afresh from the field at the transfer.
      it->second->valueJson.clear();
    });
  } catch (const Invalid& e) {
    error = prefix + e.what();
    return std::nullopt;
  }
  return context;
}

}  // namespace suite
