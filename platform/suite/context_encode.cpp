// Writing the context back: the object as it was read, with this program's
// fields brought up to date in their places, so that the other programs of the
// suite find their own keys exactly as they left them.
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/codepage/cp437.h"
#include "platform/suite/context_fields.h"
#include "platform/suite/context_file.h"
#include "platform/suite/json_text.h"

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
  // This program's fields as JSON text, by name.
  std::vector<std::pair<std::string_view, std::string>> ours;
  ForEachField(context, [&](std::string_view name, const auto& field) { ours.emplace_back(name, Dump(Encode(field))); });
  std::vector<bool> written(ours.size(), false);

  // One key per line keeps the file readable and its changes easy to compare.
  std::string out = "{";
  const char* separator = "\n  ";
  auto put = [&](std::string_view nameJson, std::string_view valueJson) {
    out.append(separator).append(nameJson).append(": ").append(valueJson);
    separator = ",\n  ";
  };
  // The keys as read, in their places; this program's fields are found
  // among them by a linear search, as there are few of them.
  for (const KeyAsRead& key : context.asRead) {
    std::size_t i = 0;
    while (i < ours.size() && ours[i].first != key.name) ++i;
    if (i == ours.size()) {
      put(key.nameJson, key.valueJson);
    } else {
      put(Dump(Json(key.name)), ours[i].second);
      written[i] = true;
    }
  }
  // The fields that were missing, in the suite's order.
  for (std::size_t i = 0; i < ours.size(); ++i)
    if (!written[i]) put(Dump(Json(std::string(ours[i].first))), ours[i].second);
  out += "\n}\n";  // never empty: this program's fields are always there
  return out;
}

std::vector<std::pair<std::string, std::string>> ForeignFields(const SuiteContext& context) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const KeyAsRead& key : context.asRead)
    if (!IsContextField(key.name)) out.emplace_back(key.name, key.valueJson);
  return out;
}

void SetForeignField(SuiteContext& context, const std::string& key, std::string_view jsonValue) {
  if (IsContextField(key)) throw std::invalid_argument("\"" + key + "\" is a field of SuiteContext itself");
  std::string problem;
  if (!CheckJson(jsonValue, problem)) throw std::invalid_argument("the value for \"" + key + "\" is not JSON");
  std::string value = CompactJson(jsonValue);
  for (KeyAsRead& existing : context.asRead) {
    if (existing.name != key) continue;
    existing.valueJson = std::move(value);
    return;
  }
  context.asRead.push_back(KeyAsRead{key, Dump(Json(key)), std::move(value)});
}

}  // namespace suite
