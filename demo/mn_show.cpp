// "Show the context": the fields as an operator reads them. Texts appear in
// quotes, each byte as the glyph NA shows for it, so that control bytes cannot
// act on the terminal; other programs' keys and values likewise.
//
// The page is what an operator follows through the demo, laid out to fit the
// demo's terminal of 80 x 25 with the prompt under it: the look of NA's
// screens, what MN hands NA and what comes back, the counts, the files, the
// last failure and the zone table. NA's field-editor working fields
// (EditChars, EditMask and the rest, 62 texts among them) and the control
// texts are left out: they tell the operator nothing to act on, and with them
// the page's top would scroll away. The context file holds every field; the
// page says where it is.
#include <map>
#include <string_view>

#include "demo/mn.h"
#include "demo/shown_text.h"
#include "demo/wrapped_lines.h"
#include "platform/suite/context_fields.h"
#include "platform/suite/context_file.h"

namespace demo::mn {
namespace {

// The fields shown, in the order of the page.
constexpr std::string_view kShownFields[] = {
    "HeaderName",      "HeaderDate",      "HighlightAttr",    "WindowAttr",                      // NA's screens
    "PresetAddMode",   "PresetTempMode",  "PresetCustomerNo", "AddCancelled",    "ReturnCode",  // MN <-> NA
    "AddressCount",    "TempAddressCount", "ShipmentCount",                                      // the counts
    "AddressFileName", "ControlFileName", "ErrorLocation",    "FileStatus",      "ZoneTable",
};

// The names stand in a column this wide, after two blanks.
constexpr std::size_t kNameWidth = 18;

std::string Quoted(const suite::Text& text) { return "\"" + ShownText(text) + "\""; }

std::string Shown(suite::Int value) { return std::to_string(value); }

std::string Shown(const suite::Text& text) { return Quoted(text); }

std::string Shown(const std::array<suite::Text, 31>& texts) {
  bool allEmpty = true;
  std::string list;
  for (const suite::Text& t : texts) {
    allEmpty = allEmpty && t.empty();
    list += (list.empty() ? "[" : ", ") + Quoted(t);
  }
  return allEmpty ? "31 empty texts" : list + "]";
}

std::string Shown(const suite::ZoneTable& table) {
  int zoned = 0;
  for (suite::Int v : table.values) zoned += (v >= 2 && v <= 8);
  auto triple = [](const std::array<int, 3>& a) {
    return std::to_string(a[0]) + " " + std::to_string(a[1]) + " " + std::to_string(a[2]);
  };
  return "lower " + triple(table.lower) + ", extent " + triple(table.extent) + "; zones (2 to 8) in " +
         std::to_string(zoned) + " of " + std::to_string(table.values.size());
}

std::string Line(std::string_view name, const std::string& value) {
  return WrappedLines("  " + PaddedTo(name, kNameWidth), value);
}

}  // namespace

void ShowContext(const suite::SuiteContext& context, std::ostream& out) {
  std::map<std::string_view, std::string> lines;
  suite::ForEachField(context, [&](std::string_view name, const auto& field) { lines[name] = Line(name, Shown(field)); });
  out << "\nSuite context:\n";
  for (std::string_view name : kShownFields) out << lines.at(name);
  const auto foreign = suite::ForeignFields(context);
  out << "Fields of other programs:" << (foreign.empty() ? " none\n" : "\n");
  for (const auto& [key, value] : foreign) out << Line(ShownUtf8(key), ShownUtf8(value));
  out << WrappedLines("", "NA's field-editor fields and the control texts are left out; every field is in " +
                              ShownUtf8(context.file) + ".");
}

}  // namespace demo::mn
