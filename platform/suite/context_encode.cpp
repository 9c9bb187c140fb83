// Writing the context back: the object as it was read, with this program's
// fields brought up to date in their places, so that the other programs of the
// suite find their own keys exactly as they left them.
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/codepage/cp437.h"
#include "platform/suite/context_fields.h"
#include "platform/suite/context_file.h"

namespace suite {
namespace {

using Json = nlohmann::ordered_json;

Json Encode(Int value) { return value; }

Json Encode(const Text& text) { return cp437::ToUtf8(text); }

Json Encode(const std::array<Text, 31>& texts) {
  Json out = Json::array();
  for (const Text& t : texts) out.push_back(Encode(t));
  return out;
}

Json Encode(const ZoneTable& table) {
  Json out = Json::object();
  out["lower"] = table.lower;
  out["extent"] = table.extent;
  out["values"] = table.values;
  return out;
}

// The object that `original` holds; an empty one for a context made in memory.
Json Original(const SuiteContext& context) {
  if (context.original.empty()) return Json::object();
  Json doc = Json::parse(context.original, nullptr, false);
  if (!doc.is_object()) throw std::invalid_argument("SuiteContext::original is not a JSON object");
  return doc;
}

// Compact JSON that keeps UTF-8 as it is; control characters come out as \u
// escapes, which read back as the same bytes.
std::string Dump(const Json& value) { return value.dump(-1, ' ', false); }

}  // namespace

bool IsContextField(std::string_view key) {
  bool found = false;
  static const SuiteContext probe{};
  ForEachField(probe, [&](std::string_view name, const auto&) { found = found || name == key; });
  return found;
}

std::string EncodeContext(const SuiteContext& context) {
  Json doc = Original(context);
  // Assigning to a key that exists keeps its place; a new key goes to the end,
  // and walking the fields in the suite's order appends them in that order.
  ForEachField(context, [&](std::string_view name, const auto& field) { doc[std::string(name)] = Encode(field); });

  // One key per line keeps the file readable and its changes easy to compare.
  std::string out = "{";
  const char* separator = "\n  ";
  for (const auto& [key, value] : doc.items()) {
    out += separator;
    out += Dump(Json(key)) + ": " + Dump(value);
    separator = ",\n  ";
  }
  out += doc.empty() ? "}\n" : "\n}\n";
  return out;
}

std::vector<std::pair<std::string, std::string>> ForeignFields(const SuiteContext& context) {
  std::vector<std::pair<std::string, std::string>> out;
  const Json doc = Original(context);  // items() refers into it: keep it alive
  for (const auto& [key, value] : doc.items())
    if (!IsContextField(key)) out.emplace_back(key, Dump(value));
  return out;
}

void SetForeignField(SuiteContext& context, const std::string& key, std::string_view jsonValue) {
  if (IsContextField(key)) throw std::invalid_argument("\"" + key + "\" is a field of SuiteContext itself");
  Json value = Json::parse(jsonValue, nullptr, false);
  if (value.is_discarded()) throw std::invalid_argument("the value for \"" + key + "\" is not JSON");
  Json doc = Original(context);
  doc[key] = std::move(value);
  context.original = Dump(doc);
}

}  // namespace suite
