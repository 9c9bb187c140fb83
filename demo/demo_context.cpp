#include <cstdlib>

#include "demo/demo_data.h"
#include "demo/today.h"

namespace demo {
namespace {

// The record-3 field as the address program writes it: a blank (or a minus
// sign) and the digits, left-justified and cut to the width.
std::string Decimal(suite::Int value, std::size_t width) {
  std::string text = (value < 0 ? "-" : " ") + std::to_string(std::abs(static_cast<int>(value)));
  text.resize(width, ' ');
  return text;
}

std::string Fixed(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

}  // namespace

suite::SuiteContext DemoContext(int temporaryAddresses) {
  suite::SuiteContext c;
  c.HeaderName = "ACME PARCEL SERVICE - DEMO";
  c.HeaderDate = TodayMmDdYy();
  c.HighlightAttr = 112;  // black on white
  c.WindowAttr = 31;      // bright white on blue
  c.ZoneTable = DemoZoneTable();
  // Names relative to demo-suite/, the directory that MN runs in.
  c.AddressFileName = "addresses.dat";
  c.ControlFileName = "control.dat";
  c.AddressCount = 0;  // NA counts the addresses when it starts
  c.TempAddressCount = static_cast<suite::Int>(temporaryAddresses);
  c.ShipmentCount = 0;  // no shipments yet, so addresses may be deleted
  c.ControlText1 = "01";
  c.ControlText2 = "ACMEDEMO";
  c.ControlText3 = "DEMO MANIFEST";
  c.ControlText6 = "000001";
  return c;
}

std::string ControlFileBytes(const suite::SuiteContext& c) {
  std::string record3 = Fixed(c.ControlText1, 2) + Fixed(c.ControlText2, 8) + Fixed(c.ControlText3, 13) +
                        Decimal(c.ShipmentCount, 5) + Decimal(c.AddressCount, 8) + Fixed(c.ControlText6, 6) +
                        Decimal(c.TempAddressCount, 4);
  record3.resize(kControlRecordLength, ' ');
  const std::string blank(kControlRecordLength, ' ');
  return blank + blank + record3 + blank;
}

}  // namespace demo
