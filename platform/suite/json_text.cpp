#include "platform/suite/json_text.h"

#include <locale.h>
#include <stdlib.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <unordered_map>

namespace suite {
namespace {

using Json = nlohmann::ordered_json;

// Accepts every value and builds nothing; keeps the parser's message when the
// text is not JSON.
struct Checker : nlohmann::json_sax<Json> {
  std::string problem;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // nlohmann's text starts with its own tag ("[json.exception.parse_error.101] ").
    problem = e.what();
    if (const auto close = problem.find("] "); close != std::string::npos) problem.erase(0, close + 2);
    return false;
  }
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t SkipBlanks(std::string_view text, std::size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

// The end (one past the closing quote) of the string token that starts at `at`.
std::size_t StringEnd(std::string_view text, std::size_t at) {
  for (++at; at < text.size(); ++at) {
    if (text[at] == '\\')
      ++at;
    else if (text[at] == '"')
      return at + 1;
  }
  return text.size();
}

// The end of the value that starts at `at`: a string, an array or object with
// everything nested in it, or a number or literal up to the next delimiter.
std::size_t ValueEnd(std::string_view text, std::size_t at) {
  if (text[at] == '"') return StringEnd(text, at);
  if (text[at] != '[' && text[at] != '{') {
    while (at < text.size() && !IsBlank(text[at]) && text[at] != ',' && text[at] != '}' && text[at] != ']') ++at;
    return at;
  }
  int depth = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      at = StringEnd(text, at);
      continue;
    }
    if (c == '[' || c == '{') ++depth;
    if ((c == ']' || c == '}') && --depth == 0) return at + 1;
    ++at;
  }
  return at;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the number that starts at `at`, read as a JSON lexer reads
// it (the longest number there); 0 when none starts there.
std::size_t NumberLength(std::string_view text, std::size_t at) {
  const auto digits = [&](std::size_t i) {
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i;
  };
  std::size_t i = at;
  if (i < text.size() && text[i] == '-') ++i;
  if (i >= text.size() || !IsDigit(text[i])) return 0;
  i = text[i] == '0' ? i + 1 : digits(i);
  if (i + 1 < text.size() && text[i] == '.' && IsDigit(text[i + 1])) i = digits(i + 1);
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) i = digits(j);
  }
  return i - at;
}

// Whether a double holds the number as the parser reads it: strtod, in the C
// locale whatever the program's, overflows to infinity.
bool FitsDouble(std::string_view number) {
  // Fewer than 309 digits and no exponent stay below the largest double.
  if (number.size() < 309 && number.find_first_of("eE") == std::string_view::npos) return true;
  static const locale_t c = ::newlocale(LC_NUMERIC_MASK, "C", locale_t{});
  return !std::isinf(::strtod_l(std::string(number).c_str(), nullptr, c));
}

}  // namespace

bool CheckJson(std::string_view text, std::string& problem) {
  std::string readable;
  if (!NumbersBeyondDouble(text, readable).empty()) text = readable;
  Checker checker;
  if (Json::sax_parse(text, &checker)) return true;
  problem = checker.problem.empty() ? "not JSON" : checker.problem;
  return false;
}

std::vector<NumberBeyondDouble> NumbersBeyondDouble(std::string_view json, std::string& readable) {
  std::vector<NumberBeyondDouble> found;
  std::size_t index = 0;
  for (std::size_t at = 0; at < json.size();) {
    if (json[at] == '"') {
      at = StringEnd(json, at);
      continue;
    }
    const std::size_t length = NumberLength(json, at);
    if (length == 0) {
      ++at;
      continue;
    }
    const std::string_view number = json.substr(at, length);
    if (!FitsDouble(number)) {
      if (found.empty()) readable.assign(json);
      // The sign stays, so that a number just before ("-48-1e400") does not
      // take the 0 in as its own digit.
      const std::string zero = number.starts_with('-') ? "-0" : "0";
      readable.replace(at, length, zero + std::string(length - zero.size(), ' '));
      found.push_back({index, std::string(number)});
    }
    ++index;
    at += length;
  }
  return found;
}

std::string CompactJson(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t at = 0; at < json.size();) {
    if (json[at] == '"') {
      const std::size_t end = StringEnd(json, at);
      out.append(json.substr(at, end - at));
      at = end;
    } else if (IsBlank(json[at])) {
      ++at;
    } else {
      // A run of tokens at once: a zone table is thousands of characters.
      std::size_t end = at + 1;
      while (end < json.size() && json[end] != '"' && !IsBlank(json[end])) ++end;
      out.append(json.substr(at, end - at));
      at = end;
    }
  }
  return out;
}

std::vector<KeyAsRead> ObjectMembers(std::string_view object) {
  std::vector<KeyAsRead> members;
  std::unordered_map<std::string, std::size_t> placeOf;  // a file may hold a great many keys
  std::size_t at = SkipBlanks(object, 0) + 1;  // past '{'
  for (;;) {
    at = SkipBlanks(object, at);
    if (at >= object.size() || object[at] == '}') break;
    if (object[at] == ',') {
      ++at;
      continue;
    }
    const std::size_t keyEnd = StringEnd(object, at);
    KeyAsRead member;
    member.nameJson = std::string(object.substr(at, keyEnd - at));
    // The text has been checked, so a key without an escape is its own bytes
    // between the quotes; only one with an escape needs the parser.
    const std::string_view inner = std::string_view(member.nameJson).substr(1, member.nameJson.size() - 2);
    member.name = inner.find('\\') == std::string_view::npos ? std::string(inner)
                                                               : Json::parse(member.nameJson).get<std::string>();
    at = SkipBlanks(object, keyEnd) + 1;  // past ':'
    at = SkipBlanks(object, at);
    const std::size_t valueEnd = ValueEnd(object, at);
    member.valueJson = CompactJson(object.substr(at, valueEnd - at));
    at = valueEnd;

    if (const auto earlier = placeOf.find(member.name); earlier != placeOf.end()) {
      members[earlier->second].valueJson = std::move(member.valueJson);
    } else {
      placeOf.emplace(member.name, members.size());
      members.push_back(std::move(member));
    }
  }
  return members;
}

}  // namespace suite
