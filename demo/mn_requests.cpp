#include <nlohmann/json.hpp>

#include "demo/line_input.h"
#include "demo/mn.h"
#include "demo/shown_text.h"
#include "demo/wrapped_lines.h"
#include "platform/codepage/cp437.h"
#include "platform/suite/context_file.h"
#include "record/address_record.h"
#include "record/customer_number.h"

namespace demo::mn {
namespace {

struct RequestName {
  Request request;
  const char* key;       // as kept in the context
  const char* readable;  // as told to the operator
};

constexpr RequestName kRequests[] = {
    {Request::Maintain, "maintain", "maintain shipping addresses"},
    {Request::Add, "add", "add the address of a customer number"},
    {Request::TemporaryAdd, "temporary add", "add a temporary address"},
};

}  // namespace

Request LastRequest(const suite::SuiteContext& context) {
  for (const auto& [key, value] : suite::ForeignFields(context)) {
    if (key != kRequestKey) continue;
    const auto json = nlohmann::json::parse(value);
    for (const RequestName& r : kRequests)
      if (json == r.key) return r.request;
  }
  return Request::None;
}

void SetLastRequest(suite::SuiteContext& context, Request request) {
  nlohmann::json value = nullptr;
  for (const RequestName& r : kRequests)
    if (r.request == request) value = r.key;
  suite::SetForeignField(context, kRequestKey, value.dump());
}

bool ReportReturn(suite::SuiteContext& context, std::ostream& out) {
  const Request request = LastRequest(context);
  if (request == Request::None) return false;
  for (const RequestName& r : kRequests)
    if (r.request == request) out << "\nBack from NA (" << r.readable << "):\n";

  if (context.ReturnCode != 2) {
    // NA goes to "ST" on a record-manager failure, and ST hands on to MN.
    // The location is the station's own text and may be long: wrapped, so
    // that the report stays within the terminal's columns.
    out << WrappedLines("  ", "NA did not finish normally: ReturnCode " + std::to_string(context.ReturnCode) +
                                  ", ErrorLocation \"" + ShownText(context.ErrorLocation) + "\", FileStatus " +
                                  std::to_string(context.FileStatus) + ".");
  } else {
    out << "  ReturnCode " << context.ReturnCode << ", AddressCount " << context.AddressCount << ", AddCancelled "
        << context.AddCancelled << ".\n";
    if (request == Request::TemporaryAdd && context.AddCancelled == 0) {
      ++context.TempAddressCount;
      out << "  The temporary address was kept: TempAddressCount is now " << context.TempAddressCount << ".\n";
    } else if (request == Request::TemporaryAdd) {
      out << "  The temporary address was rejected: TempAddressCount stays " << context.TempAddressCount << ".\n";
    }
  }
  SetLastRequest(context, Request::None);
  return true;
}

std::optional<std::string> CustomerNumber(const std::string& typed, std::string& problem) {
  std::optional<std::string> text = cp437::FromUtf8(Trim(typed));
  if (!text) {
    problem = "A customer number is made of characters of code page 437.";
    return std::nullopt;
  }
  if (text->empty()) {
    problem = "No customer number given.";
    return std::nullopt;
  }
  if (text->size() > static_cast<std::size_t>(kCustNoWidth)) {
    problem = "A customer number has at most six characters.";
    return std::nullopt;
  }
  if (HasTemporaryPrefix(*text)) {
    problem = "Numbers beginning with \"* \" are temporary numbers: use choice 3.";
    return std::nullopt;
  }
  for (char& c : *text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return std::string(static_cast<std::size_t>(kCustNoWidth) - text->size(), ' ') + *text;
}

std::optional<std::string> NextTemporaryNumber(const suite::SuiteContext& context) {
  if (context.TempAddressCount < 0 || context.TempAddressCount >= kLastTemporaryNumber) return std::nullopt;
  return TemporaryCustNo(context.TempAddressCount + 1);
}

}  // namespace demo::mn
