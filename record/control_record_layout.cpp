/*
 * Converts counters to and from the control record's decimal text and lays the context's seven
 * fields into the first 46 bytes of record 3.
 */
#include "record/control_record_layout.h"

#include <algorithm>
#include <charconv>

namespace {

// The text of one field as the context gives it.
std::string TextOf(const suite::SuiteContext& ctx, ControlField field) {
  switch (field) {
    case ControlField::Text1: return ctx.ControlText1;
    case ControlField::Text2: return ctx.ControlText2;
    case ControlField::Text3: return ctx.ControlText3;
    case ControlField::ShipmentCount: return DecimalText(ctx.ShipmentCount);
    case ControlField::AddressCount: return DecimalText(ctx.AddressCount);
    case ControlField::Text6: return ctx.ControlText6;
    case ControlField::TempAddressCount: return DecimalText(ctx.TempAddressCount);
  }
  // Reached only for a value outside the enum: the empty text leaves that field all blanks.
  return {};
}

}  // namespace

std::string DecimalText(int value) {
  // Zero keeps the sign column too: 0 gives " 0".
  return value < 0 ? "-" + std::to_string(-value) : " " + std::to_string(value);
}

std::optional<long> DecimalValue(std::string_view text) {
  const auto begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return std::nullopt;
  // Trims blanks on both sides: "  -7 " becomes "-7".
  text = text.substr(begin, text.find_last_not_of(' ') - begin + 1);
  const bool negative = text.starts_with('-');
  if (negative) text.remove_prefix(1);
  long value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The digit check rejects a second sign, as in "--7", which from_chars alone would read as -7;
  // "4 2" fails because parsing stops short of the end.
  if (text.empty() || !(text[0] >= '0' && text[0] <= '9') || error != std::errc() || stop != text.data() + text.size())
    return std::nullopt;
  return negative ? -value : value;
}

void PutControlFields(const suite::SuiteContext& ctx, std::span<char, kControlRecordLength> record) {
  for (std::size_t i = 0; i < kControlRecordFields.size(); ++i) {
    const RecordField& f = kControlRecordFields[i];
    const std::string text = TextOf(ctx, static_cast<ControlField>(i));
    const auto width = static_cast<std::size_t>(f.width);
    // A longer text is cut on the right: " 123456" in the 5-wide ShipmentCount keeps " 1234".
    const std::size_t kept = std::min(text.size(), width);
    char* at = record.data() + f.offset;
    std::copy_n(text.data(), kept, at);
    std::fill(at + kept, at + width, ' ');
  }
}
