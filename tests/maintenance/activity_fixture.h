// Scenarios through the whole program: keys in, records, control record,
// screen and context out.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "NA/storage/shipping_address.h"
#include "tests/support/program_fixture.h"

using namespace term::keys;

struct Scenario : ProgramFixture {
  Scenario() {
    // ZIP prefix 627 is on file.
    ctx.ZoneTable.values[(8 - 1) * 100 + (3 - 1) * 10 + (7 - 1)] = 3;
  }
  // Types a value and ENTER.
  void Field(const std::string& text) {
    terminal.Type(text);
    terminal.Press(Enter);
  }
  // The record of key 0 `custNo` on file, or "" when there is none.
  std::string RecordOf(const std::string& custNo) {
    for (const auto& r : Records())
      if (r.substr(0, 6) == LeftJustify(custNo, 6)) return r;
    return "";
  }
  // AddressCount as the control record holds it.
  std::string ControlCount() const { return ControlFileBytes().substr(256 + 28, 8); }
  std::string RowText(int r, int from, int length) const {
    std::string out;
    for (int c = from; c < from + length; ++c) out += static_cast<char>(screen.At(r, c).ch);
    return out;
  }
  // What the operator saw at each wait for a key, one row of it.
  std::vector<std::string>& WatchRow(int row) {
    terminal.onWait = [this, row](const term::TextScreen& s) { watched_.push_back(s.RowBytes(row)); };
    return watched_;
  }

  const std::string acme = AddressRecord("    42", "ACME FREIGHT", "ACME F", "1 MAIN ST", "", "SPRINGFIELD", "IL",
                                         "62701", "1");

  // The ACME address from the Name on, then ESC at the Name of the next cycle.
  void TypeAcme() {
    Field("ACME FREIGHT");
    terminal.Press(Enter);  // the proposed abbreviation
    Field("1 MAIN ST");
    terminal.Press(Enter);
    Field("SPRINGFIELD");
    Field("IL");
    Field("62701");
    Field("1");
    terminal.Press(Esc);
  }

  std::vector<std::string> watched_;
};

class ActivityTest : public ::testing::Test, public Scenario {};
