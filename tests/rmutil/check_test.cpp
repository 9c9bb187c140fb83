// rmutil check: the built binary on small address files with planted faults,
// and the postal table on its own.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"
#include "tools/rmutil/check_rules.h"

namespace {

std::string Pad(const std::string& s, std::size_t width) {
  std::string r = s.substr(0, width);
  r.resize(width, ' ');
  return r;
}

// One address as stored: the customer number exactly as given (six
// characters), the other fields left-justified.
struct Address {
  std::string custNo;
  std::string name = "CUSTOMER";
  std::string abbrev = "CUST";
  std::string address1 = "1 MAIN ST";
  std::string address2;
  std::string city = "SPRINGFIELD";
  std::string state = "IL";
  std::string zip = "62701";
  std::string credit = "0";

  std::string Record() const {
    return Pad(custNo, 6) + Pad(name, 30) + Pad(abbrev, 6) + Pad(address1, 24) + Pad(address2, 24) + Pad(city, 16) +
           Pad(state, 2) + Pad(zip, 7) + Pad(credit, 1);
  }
};

// A clean address of customer number `number`, with a name of its own so
// that no two are duplicates.
Address Clean(const std::string& number) {
  Address a;
  a.custNo = std::string(6 - number.size(), ' ') + number;
  a.name = "CUSTOMER " + number;
  return a;
}

// A context whose zone table has every prefix on file (zone 5) but 999.
std::string Context(int addressCount, int tempAddressCount) {
  std::string values;
  for (int i = 0; i < 1000; ++i) values += std::string(i ? "," : "") + (i == 999 ? "0" : "5");
  return "{\"ZoneTable\": {\"lower\": [1, 1, 1], \"extent\": [10, 10, 10], \"values\": [" + values +
         "]}, \"AddressCount\": " + std::to_string(addressCount) +
         ", \"TempAddressCount\": " + std::to_string(tempAddressCount) + ", \"OtherProgramsKey\": [1, 2]}";
}

// A control file of three 128-byte records; record 3 counts `addressCount`.
std::string Control(const std::string& addressCount) {
  std::string file(3 * 128, '.');
  std::string record3 = Pad("01ACMEDEMODEMO MANIFEST     0", 28) + Pad(addressCount, 8) + "000001   0";
  file.replace(256, record3.size(), record3);
  return file;
}

class Check : public ::testing::Test {
 protected:
  RunResult Run(const std::vector<std::string>& args) {
    return RunCommand(CommandLine(RMUTIL_PATH, args), dir.path().string());
  }
  std::string File(const std::string& name) { return dir.File(name); }

  // An address file holding `addresses`, written with rmutil load.
  std::string AddressFile(const std::vector<Address>& addresses) {
    const std::string file = File("a.dat");
    std::string records;
    for (const Address& a : addresses) records += a.Record() + "\n";
    WriteBytes(File("records"), records);
    EXPECT_EQ(Run({"create", file}).exit, 0);
    const RunResult load = Run({"load", file, File("records")});
    EXPECT_EQ(load.exit, 0) << load.err;
    return file;
  }

  TempDir dir;
};

TEST_F(Check, ACleanFileReportsNothingAndAnswers0) {
  const std::string file = AddressFile({Clean("1"), Clean("2"), Clean("10")});
  WriteBytes(File("ctx.json"), Context(3, 0));
  WriteBytes(File("control.dat"), Control(" 3"));

  EXPECT_EQ(Run({"check", file}).out, "3 records checked, nothing found\n");
  const RunResult r = Run({"check", file, "--context", File("ctx.json"), "--control", File("control.dat")});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "3 records checked, nothing found\n");
  EXPECT_EQ(r.err, "");
}

// One planted case of each finding, each under a customer number of its own;
// a record's findings come in the order of its fields.
struct Planted {
  Address address;
  std::vector<std::string> lines;  // what the audit writes for it
};

std::vector<Planted> PlantedCases() {
  const auto with = [](const std::string& number, auto change) {
    Address a = Clean(number);
    change(a);
    return a;
  };
  return {
      {Clean("1"), {}},
      // Customer numbers.
      {with("A", [](Address& a) { a.custNo = "42    "; }), {"[42    ] CustNo: not right-justified"}},
      {with("B", [](Address& a) { a.custNo = "* 2"; }), {}},  // TempAddressCount is 3
      {with("C", [](Address& a) { a.custNo = "* 7"; }), {"[* 7   ] CustNo: temporary number * 7 is above TempAddressCount 3"}},
      {with("D", [](Address& a) { a.custNo = "* X"; }), {"[* X   ] CustNo: a temporary number must be \"* \" and digits"}},
      // An asterisk alone is an ordinary number: typed, it is stored "     *".
      {with("G", [](Address& a) { a.custNo = "*"; }), {"[*     ] CustNo: not right-justified"}},
      {with("E", [](Address& a) { a.custNo = "  * 5"; }),
       {"[  * 5 ] CustNo: a temporary number stored right-justified; the program stores \"* \" and digits from the left"}},
      {with("F", [](Address& a) { a.custNo = "    4a"; }), {"[    4a] CustNo: \"    4a\" holds lower-case letters"}},
      // A customer number is typed to be found; ü (code page 437) cannot be.
      {with("H", [](Address& a) { a.custNo = "    4\x81"; }),
       {"[    4\xC3\xBC] CustNo: \"    4\xC3\xBC\" holds \"\xC3\xBC\", which cannot be typed"}},
      // Empty fields, lower case, control characters; code page 437's other
      // characters, such as an accent or a brace, are no fault outside the
      // customer number.
      {with("10", [](Address& a) { a.name = ""; }), {"[    10] Name: empty"}},
      {with("11", [](Address& a) { a.abbrev = a.address1 = a.city = ""; }),
       {"[    11] AbbrevName: empty", "[    11] Address1: empty", "[    11] City: empty"}},
      {with("12", [](Address& a) { a.address2 = "Suite 4"; }), {"[    12] Address2: \"Suite 4\" holds lower-case letters"}},
      {with("13", [](Address& a) { a.city = "MONTR\x82" "AL"; }), {}},  // é in code page 437
      {with("14", [](Address& a) { a.name = "BELL\x07"; }), {"[    14] Name: \"BELL\\x07\" holds \"\\x07\", a control character"}},
      {with("15", [](Address& a) { a.address1 = "{1 MAIN ST}"; }), {}},
      {with("16", [](Address& a) { a.city = "DEL\x7F"; }), {"[    16] City: \"DEL\\x7F\" holds \"\\x7F\", a control character"}},
      // States and ZIP codes.
      {with("20", [](Address& a) { a.state = "XX"; }),
       {"[    20] State: \"XX\" is not a US state or territory, nor a Canadian province or territory"}},
      {with("21", [](Address& a) { a.state = ""; }), {"[    21] State: empty"}},
      {with("22", [](Address& a) { a.state = "CA"; a.zip = "10001"; }),
       {"[    22] Zip: \"10001\" is not a ZIP code of CA: prefix 100 belongs to NY"}},
      {with("23", [](Address& a) { a.state = "NY"; a.zip = "00012"; }),
       {"[    23] Zip: \"00012\" is not a ZIP code of NY: prefix 000 belongs to no state"}},
      {with("24", [](Address& a) { a.state = "NY"; a.zip = "K1A 0B1"; }),  // the ZIP rule lets it pass
       {"[    24] Zip: \"K1A 0B1\" is not a ZIP code of NY"}},
      {with("25", [](Address& a) { a.state = "QC"; a.zip = "M5V 2T6"; }),
       {"[    25] Zip: \"M5V 2T6\" is not a postal code of QC: M belongs to ON"}},
      {with("26", [](Address& a) { a.state = "ON"; a.zip = "K1A 0B1"; }), {}},
      {with("27", [](Address& a) { a.state = "AK"; a.zip = "99999"; }),
       {"[    27] Zip: ZIP Code not on file: \"99999\" (prefix 999 has zone 0)"}},
      {with("28", [](Address& a) { a.zip = "6A701"; }),
       {"[    28] Zip: ZIP Code not on file: \"6A701\" (its first three characters are not all digits)",
        "[    28] Zip: \"6A701\" is not a ZIP code of IL"}},
      {with("29", [](Address& a) { a.zip = "6270"; }),
       {"[    29] Zip: Zip code may be incorrect: \"6270\" (not five characters, nor shaped like a postal code)"}},
      // Likely duplicates, whatever the blanks between the words.
      {with("30", [](Address& a) { a.name = "ACME FREIGHT"; }), {}},
      {with("31", [](Address& a) { a.name = "ACME  FREIGHT"; }),
       {"[    31] Name/Address1/Zip: likely a duplicate of [    30]: the same name, first address line and ZIP code"}},
      {with("32", [](Address& a) { a.name = "ACME FREIGHT"; a.zip = "62702"; }), {}},
  };
}

TEST_F(Check, EachPlantedFaultGivesItsFindingAndTheCountsAreCompared) {
  std::vector<Planted> cases = PlantedCases();
  std::vector<Address> addresses;
  for (const Planted& c : cases) addresses.push_back(c.address);
  const std::string file = AddressFile(addresses);
  WriteBytes(File("ctx.json"), Context(12, 3));
  WriteBytes(File("control.dat"), Control(" 40"));

  // Findings come in customer-number order, as the file is read by key 0.
  std::sort(cases.begin(), cases.end(),
            [](const Planted& a, const Planted& b) { return a.address.Record() < b.address.Record(); });
  std::string expected;
  int findings = 0;
  for (const Planted& c : cases)
    for (const std::string& line : c.lines) {
      expected += line + "\n";
      ++findings;
    }
  const std::string count = std::to_string(cases.size());
  expected += "AddressCount: record 3 of the control file counts 40, the file holds " + count + " records\n";
  expected += "AddressCount: the context counts 12, the file holds " + count + " records\n";
  expected += count + " records checked, " + std::to_string(findings + 2) + " findings\n";

  const RunResult r = Run({"check", file, "--context", File("ctx.json"), "--control", File("control.dat")});
  EXPECT_EQ(r.exit, 3) << r.err;
  EXPECT_EQ(r.out, expected);
}

// Above 32,767 records the suite's 16-bit AddressCount is negative in the
// context and the control record alike; that count matches the file.
TEST_F(Check, CountsAreComparedAsTheSuitesSixteenBitCount) {
  std::vector<Address> addresses;
  for (int i = 1; i <= 32770; ++i) addresses.push_back(Clean(std::to_string(i)));
  const std::string file = AddressFile(addresses);
  WriteBytes(File("ctx.json"), Context(-32766, 0));
  WriteBytes(File("control.dat"), Control("  -32766"));
  RunResult r = Run({"check", file, "--context", File("ctx.json"), "--control", File("control.dat")});
  EXPECT_EQ(r.exit, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "32770 records checked, nothing found\n");

  WriteBytes(File("control.dat"), Control("   32770"));
  r = Run({"check", file, "--control", File("control.dat")});
  EXPECT_EQ(r.exit, 3) << r.err;
  EXPECT_EQ(r.out,
            "AddressCount: record 3 of the control file counts 32770, the file holds 32770 records "
            "(-32766 in the suite's 16-bit count)\n"
            "32770 records checked, 1 finding\n");
}

TEST_F(Check, WithoutAContextTheZoneTableAndTemporaryLimitAreNotChecked) {
  Address unknownZip = Clean("1");
  unknownZip.state = "AK";
  unknownZip.zip = "99999";
  Address temporary = Clean("");
  temporary.custNo = "* 700";
  const RunResult r = Run({"check", AddressFile({unknownZip, temporary})});
  EXPECT_EQ(r.exit, 0) << r.err;
  EXPECT_EQ(r.out, "2 records checked, nothing found\n");
}

TEST_F(Check, CsvGivesOneRowPerFindingAndTheSummaryOnStandardError) {
  Address left = Clean("");
  left.custNo = "42";
  Address quoted = Clean("7");
  quoted.state = "\"X";
  WriteBytes(File("control.dat"), Control(""));  // a control file without a count
  const RunResult r = Run({"check", AddressFile({left, quoted}), "--control", File("control.dat"), "--csv"});
  EXPECT_EQ(r.exit, 3) << r.err;
  EXPECT_EQ(r.out,
            "CustNo,Field,Problem\r\n"
            "\"     7\",State,\"\"\"\"\"X\"\" is not a US state or territory, nor a Canadian province or territory\"\r\n"
            "42    ,CustNo,not right-justified\r\n"
            ",AddressCount,\"record 3 of the control file holds no number: \"\"        \"\"\"\r\n");
  EXPECT_EQ(r.err, "2 records checked, 3 findings\n");
}

TEST_F(Check, WrongUseAnswers2AndWhatCannotBeReadAnswers1) {
  const std::string file = AddressFile({Clean("1")});
  WriteBytes(File("bad.json"), "{\"AddressCount\": \"many\"}");
  ASSERT_EQ(Run({"create", File("other.dat"), "--record-length", "10", "--key", "0:2"}).exit, 0);

  const std::vector<std::vector<std::string>> usage = {
      {"check"}, {"check", file, "--context"}, {"check", file, "--csv", "--csv"}, {"check", file, "--key", "1"},
      {"check", file, "extra"}};
  for (const auto& args : usage) {
    const RunResult r = Run(args);
    EXPECT_EQ(r.exit, 2) << args.back();
    EXPECT_NE(r.err.find("\nTry 'rmutil --help'.\n"), std::string::npos) << r.err;
  }

  struct Failing {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Failing> failing = {
      {{"check", File("missing.dat")}, "missing.dat: file not found (status 12)"},
      {{"check", File("other.dat")}, "other.dat: not an address file"},
      {{"check", file, "--context", File("missing.json")}, "missing.json: cannot open"},
      {{"check", file, "--context", File("bad.json")}, "field \"AddressCount\""},
      {{"check", file, "--control", File("missing.ctl")}, "missing.ctl: cannot open the control file"},
  };
  for (const Failing& f : failing) {
    const RunResult r = Run(f.args);
    EXPECT_EQ(r.exit, 1) << f.error;
    EXPECT_NE(r.err.find(f.error), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << f.error;  // nothing written before the failure
  }
}

// A well-known ZIP prefix or postal-code letter of every region: it belongs to
// its own region and not to the next one in the table.
TEST(PostalTable, EachRegionOwnsItsWellKnownPrefixes) {
  const std::pair<const char*, const char*> known[] = {
      {"AL", "35203"}, {"AK", "99501"}, {"AZ", "85001"}, {"AR", "72201"}, {"CA", "94103"}, {"CO", "80202"},
      {"CT", "06103"}, {"DE", "19801"}, {"DC", "20500"}, {"FL", "33101"}, {"GA", "30303"}, {"HI", "96813"},
      {"ID", "83702"}, {"IL", "60606"}, {"IN", "46204"}, {"IA", "50309"}, {"KS", "66603"}, {"KY", "40202"},
      {"LA", "70112"}, {"ME", "04101"}, {"MD", "21201"}, {"MA", "02110"}, {"MI", "48226"}, {"MN", "55401"},
      {"MS", "39201"}, {"MO", "63101"}, {"MT", "59601"}, {"NE", "68102"}, {"NV", "89101"}, {"NH", "03301"},
      {"NJ", "07102"}, {"NM", "87501"}, {"NY", "10018"}, {"NC", "27601"}, {"ND", "58501"}, {"OH", "43215"},
      {"OK", "73102"}, {"OR", "97204"}, {"PA", "19103"}, {"RI", "02903"}, {"SC", "29201"}, {"SD", "57501"},
      {"TN", "37203"}, {"TX", "78701"}, {"UT", "84111"}, {"VT", "05401"}, {"VA", "23219"}, {"WA", "98101"},
      {"WV", "25301"}, {"WI", "53202"}, {"WY", "82001"}, {"PR", "00901"}, {"VI", "00802"}, {"GU", "96910"},
      {"AS", "96799"}, {"MP", "96950"}, {"AA", "34001"}, {"AE", "09001"}, {"AP", "96201"}, {"TX", "88510"},
      {"MA", "05501"}, {"NY", "00501"}, {"NL", "A1C 5M2"}, {"NS", "B3H 1A1"}, {"PE", "C1A 4P3"},
      {"NB", "E1C 4M3"}, {"QC", "H2Y 1C6"}, {"ON", "M5V 2T6"}, {"MB", "R3C 4T3"}, {"SK", "S4P 3Y2"},
      {"AB", "T2P 1J9"}, {"BC", "V6B 4Y8"}, {"NT", "X1A 2L9"}, {"YT", "Y1A 2C6"}, {"NU", "X0A 0H0"},
  };
  const auto zipFindings = [](const char* state, const char* zip) {
    Address a = Clean("1");
    a.state = state;
    a.zip = zip;
    std::vector<rmutil::Finding> findings;
    rmutil::CheckAddress(a.Record(), {}, findings);
    // The form's shape test warns of some real codes (Nunavut's X0A); only
    // the region a code belongs to counts here.
    std::erase_if(findings, [](const rmutil::Finding& f) { return f.problem.starts_with("Zip code may be incorrect"); });
    return findings;
  };
  const std::size_t n = std::size(known);
  for (std::size_t i = 0; i < n; ++i) {
    const auto& [state, zip] = known[i];
    EXPECT_TRUE(zipFindings(state, zip).empty()) << state << " " << zip;
    const char* next = known[(i + 1) % n].first;
    if (std::string(next) != state) {
      EXPECT_EQ(zipFindings(next, zip).size(), 1u) << next << " " << zip;
    }
  }
}

// A prefix inside a state's block that the Postal Service gives to no post
// office belongs to no state, whichever state the address names; its used
// neighbours stay the state's. AE owns the whole military block 090-099.
TEST(PostalTable, UnusedPrefixesInsideABlockBelongToNoState) {
  struct Case {
    const char* state;
    const char* zip;
    bool unused;
  };
  const Case cases[] = {
      {"MD", "21301", true},  {"MD", "21201", false}, {"MD", "21401", false}, {"VA", "21301", true},
      {"FL", "34301", true},  {"FL", "34401", false}, {"KY", "41901", true},  {"KY", "42001", false},
      {"IA", "51801", true},  {"IA", "51601", false}, {"MO", "64201", true},  {"MO", "64401", false},
      {"AZ", "85401", true},  {"AZ", "85501", false}, {"NM", "87201", true},  {"NM", "87301", false},
      {"CA", "90901", true},  {"CA", "91001", false}, {"WA", "98701", true},  {"WA", "98801", false},
      {"AE", "09901", false}, {"AE", "09001", false},
  };
  for (const Case& c : cases) {
    Address a = Clean("1");
    a.state = c.state;
    a.zip = c.zip;
    std::vector<rmutil::Finding> findings;
    rmutil::CheckAddress(a.Record(), {}, findings);
    if (!c.unused) {
      EXPECT_TRUE(findings.empty()) << c.state << " " << c.zip << ": " << (findings.empty() ? "" : findings[0].problem);
      continue;
    }
    ASSERT_EQ(findings.size(), 1u) << c.state << " " << c.zip;
    EXPECT_EQ(findings[0].field, "Zip");
    EXPECT_EQ(findings[0].problem, "\"" + std::string(c.zip) + "\" is not a ZIP code of " + c.state + ": prefix " +
                                       std::string(c.zip, 3) + " belongs to no state");
  }
}

}  // namespace
