// Fuzzes the suite context reader. Whatever the bytes, DecodeContext either
// refuses them with one line naming the file, or gives a context that
// writes back and reads again to the same context: the same values of our
// fields, the other programs' keys and values exactly as they came (their text
// read again gives the values of the input), every key in its place and our
// missing fields appended in the suite's order.
#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/suite/context_fields.h"
#include "platform/suite/context_file.h"

namespace {

using Json = nlohmann::ordered_json;

// The names of our fields that differ between two contexts.
std::string DifferentFields(const suite::SuiteContext& a, const suite::SuiteContext& b) {
  std::vector<const void*> fieldsOfB;
  suite::ForEachField(b, [&](std::string_view, const auto& field) { fieldsOfB.push_back(&field); });
  std::string different;
  std::size_t i = 0;
  suite::ForEachField(a, [&](std::string_view name, const auto& field) {
    // Both walks visit the same members in the same order, so the types match.
    const auto& other = *static_cast<const std::remove_cvref_t<decltype(field)>*>(fieldsOfB[i++]);
    if (!(field == other)) different += std::string(different.empty() ? "" : ", ") + std::string(name);
  });
  return different;
}

std::vector<std::string> Keys(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// The JSON text `json` (accepted by the reader, so JSON) with every number
// written as a string of its text: the parser refuses a number beyond a
// double, which another program's value may hold, and as text a number
// compares exactly as written.
Json ParsedWithNumbersAsText(std::string_view json) {
  std::string out;
  bool inString = false;
  bool inNumber = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (inString) {
      out += c;
      if (c == '\\' && i + 1 < json.size())
        out += json[++i];
      else if (c == '"')
        inString = false;
      continue;
    }
    const bool numberChar =
        (c >= '0' && c <= '9') || c == '-' || (inNumber && (c == '.' || c == 'e' || c == 'E' || c == '+'));
    if (numberChar != inNumber) out += '"';
    inNumber = numberChar;
    if (c == '"') inString = true;
    out += c;
  }
  if (inNumber) out += '"';
  return Json::parse(out);
}

std::string Joined(const std::vector<std::string>& keys) {
  std::string out;
  for (const auto& k : keys) out += (out.empty() ? "" : ",") + k;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  std::string error;
  const std::optional<suite::SuiteContext> context = suite::DecodeContext(json, "fuzz.json", error);
  if (!context) {
    // The error goes to standard error as one line before the program ends.
    FUZZ_CHECK(error.starts_with("fuzz.json: "), "error does not name the file: " + error);
    FUZZ_CHECK(error.find_first_of("\r\n") == std::string::npos, "error is not one line: " + error);
    return 0;
  }

  const std::string encoded = suite::EncodeContext(*context);
  std::string againError;
  const std::optional<suite::SuiteContext> again = suite::DecodeContext(encoded, "again.json", againError);
  FUZZ_CHECK(again.has_value(), "the context as written does not read back: " + againError + "\n" + encoded);
  const std::string different = DifferentFields(*context, *again);
  FUZZ_CHECK(different.empty(), "fields changed by writing and reading back: " + different + "\n" + encoded);
  FUZZ_CHECK(suite::ForeignFields(*context) == suite::ForeignFields(*again),
             "other programs' keys changed by writing and reading back\n" + encoded);
  FUZZ_CHECK(suite::EncodeContext(*again) == encoded, "writing the context read back gives other text\n" + encoded);

  // Each other program's value, kept as text, is the value the input holds.
  const Json input = ParsedWithNumbersAsText(json);
  for (const auto& [key, value] : suite::ForeignFields(*context))
    FUZZ_CHECK(ParsedWithNumbersAsText(value) == input[key],
               "the value of " + key + " was taken apart wrongly: " + value);

  // The keys as read, in their order, then the fields that were missing.
  std::vector<std::string> expected = Keys(input);
  const std::vector<std::string> present = expected;
  const suite::SuiteContext zero{};
  std::vector<const void*> zeroFields;
  suite::ForEachField(zero, [&](std::string_view, const auto& field) { zeroFields.push_back(&field); });
  std::size_t i = 0;
  suite::ForEachField(*context, [&](std::string_view name, const auto& field) {
    const auto& zeroValue = *static_cast<const std::remove_cvref_t<decltype(field)>*>(zeroFields[i++]);
    if (std::find(present.begin(), present.end(), name) != present.end()) return;
    expected.emplace_back(name);
    FUZZ_CHECK(field == zeroValue, "missing field " + std::string(name) + " is not zero");
  });
  const std::vector<std::string> written = Keys(ParsedWithNumbersAsText(encoded));
  FUZZ_CHECK(written == expected, "keys written as " + Joined(written) + ", expected " + Joined(expected));
  return 0;
}
