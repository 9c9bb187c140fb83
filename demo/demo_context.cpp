#include <array>

#include "demo/demo_data.h"
#include "demo/today.h"
#include "record/control_record_layout.h"

namespace demo {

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
  std::array<char, kControlRecordLength> record3;
  record3.fill(' ');
  PutControlFields(c, record3);
  const std::string blank(kControlRecordLength, ' ');
  return blank + blank + std::string(record3.data(), record3.size()) + blank;
}

}  // namespace demo
