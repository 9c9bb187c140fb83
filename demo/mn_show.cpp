// "Show the context": the fields as an operator reads them. Texts appear in
// quotes, each byte as the glyph NA shows for it, so that control bytes cannot
// act on the terminal; other programs' keys and values likewise.
#include <iomanip>

#include "demo/mn.h"
#include "demo/shown_text.h"
#include "platform/suite/context_fields.h"
#include "platform/suite/context_file.h"

namespace demo::mn {
namespace {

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
  return "lower " + triple(table.lower) + ", extent " + triple(table.extent) + "; " + std::to_string(zoned) + " of " +
         std::to_string(table.values.size()) + " entries hold a zone (2 to 8)";
}

}  // namespace

void ShowContext(const suite::SuiteContext& context, std::ostream& out) {
  out << "\nSuite context:\n";
  suite::ForEachField(context, [&](std::string_view name, const auto& field) {
    out << "  " << std::left << std::setw(18) << name << Shown(field) << "\n";
  });
  const auto foreign = suite::ForeignFields(context);
  out << "Fields of other programs:" << (foreign.empty() ? " none\n" : "\n");
  for (const auto& [key, value] : foreign)
    out << "  " << std::left << std::setw(18) << ShownUtf8(key) << ShownUtf8(value) << "\n";
}

}  // namespace demo::mn
