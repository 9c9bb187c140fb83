// The rules of a valid address (the credit code, the customer number, the
// characters of a field, the ZIP), each a table of cases run through all
// three that apply it: NA's entry form, typed by an operator; rmutil
// import-csv, on a CSV file; and rmutil check, on the record put in whole by
// rmutil load. import-csv stores a value it takes as given; where the form
// stores it too, both store the same record.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/codepage/cp437.h"
#include "platform/suite/context_file.h"
#include "record/customer_number.h"
#include "tests/maintenance/activity_fixture.h"
#include "tests/support/run_command.h"

namespace {

// A case of a rule: the value of one field of an otherwise clean address
// (code page 437, as typed and stored), and what each of the three says of
// it; "" where it takes the value in silence.
struct Case {
  AddressField field;
  std::string value;
  std::string form;    // the message the form shows, or kAskedAgain
  std::string import;  // import-csv's reason after "line 2: "
  std::string check;   // check's findings, each "Field: problem"
};

// The form's answer to a credit code it refuses: a tone, and the field
// blanked and asked for again, without a message.
const std::string kAskedAgain = "asked again";

// The clean address the cases change one field of: check finds nothing in
// it, on the zone table of the fixture (ZIP prefix 627 on file).
const std::vector<std::string> kClean = {"42", "ACME FREIGHT", "ACME F", "1 MAIN ST", "", "SPRINGFIELD", "IL", "62701",
                                         "1"};

std::vector<std::string> FieldsOf(const Case& c) {
  std::vector<std::string> fields = kClean;
  fields[static_cast<std::size_t>(c.field)] = c.value;
  return fields;
}

// The record as the three would store it when they take it, and as the
// case's record is loaded for check: the customer number right-justified
// (a temporary number from the left), every other field left-justified.
std::string StoredRecord(const Case& c) {
  std::string record;
  for (std::size_t i = 0; const std::string& value : FieldsOf(c)) {
    const auto width = static_cast<std::size_t>(kShippingAddressFields[i].width);
    record += i++ == 0 && !HasTemporaryPrefix(value) ? RightJustify(value, width) : LeftJustify(value, width);
  }
  return record;
}

// Messages the form shows and the key with which an operator goes on.
struct FormMessage {
  int row;
  std::string text;
  Key answer;
  bool endsTheEntry;  // a refused customer number: the operator stops there
};
const FormMessage kMessages[] = {
    {22, "Illegal character. Press F1 to continue.", F1, false},
    {22, "Input required.Press F1.", F1, true},
    {22, "Customer Number reserved for Temporary Number. Press F1 to continue.", F1, true},
    {22, "Warning! Zip code may be incorrect. Press ENTER to accept, ESCAPE to edit.", Enter, false},
    {24, "ZIP Code not on file. Press ENTER to continue, E to reedit.", Enter, false},
};

// The form: an operator adds the address, typing each field, and answers each message so that the entry goes
// on. Answers the first message seen, or kAskedAgain when the field was
// stored other than typed; and the record stored, or "".
std::pair<std::string, std::string> ThroughTheForm(const Case& c) {
  Scenario t;
  std::deque<Key> keys = {"1"};
  // The abbreviation, six characters, is typed over the one proposed.
  for (const std::string& field : FieldsOf(c)) {
    for (char ch : field) keys.push_back(term::Plain(ch));
    keys.push_back(Enter);
  }
  keys.insert(keys.end(), {Esc, Enter});  // at the next Name, then the confirmation
  std::string seen;
  bool stop = false;
  t.terminal.keySource = [&](const term::TextScreen& screen) -> Key {
    for (const FormMessage& m : kMessages)
      if (screen.RowText(m.row).starts_with(m.text)) {
        if (seen.empty()) seen = m.text;
        stop = m.endsTheEntry;
        return m.answer;
      }
    if (stop || keys.empty()) return {};
    Key next = keys.front();
    keys.pop_front();
    return next;
  };
  t.Start();
  const std::string stored = t.RecordOf(StoredRecord(c).substr(0, 6));
  if (seen.empty() && stored != StoredRecord(c)) seen = kAskedAgain;
  return {seen, stored};
}

class AddressRules : public ::testing::Test {
 protected:
  RunResult Rmutil(const std::vector<std::string>& args) {
    return RunCommand(CommandLine(RMUTIL_PATH, args), dir.path().string());
  }

  // import-csv of the case's one row into a new file: its reason, or "" and
  // the record stored.
  std::pair<std::string, std::string> ThroughImport(const Case& c) {
    const std::string file = dir.File("imported.dat"), csv = dir.File("in.csv");
    std::filesystem::remove(file);
    EXPECT_EQ(Rmutil({"create", file}).exit, 0);
    std::string row = "CustNo,Name,AbbrevName,Address1,Address2,City,State,Zip,CreditCode\r\n";
    for (std::size_t i = 0; const std::string& value : FieldsOf(c)) row += (i++ ? "," : "") + cp437::ToUtf8(value);
    WriteBytes(csv, row + "\r\n");
    const RunResult r = Rmutil({"import-csv", file, csv});
    if (r.exit == 0) return {"", Rmutil({"dump", file}).out.substr(0, 116)};
    const std::string prefix = "rmutil: " + file + ": " + csv + ", line 2: ";
    EXPECT_EQ(r.exit, 1);
    EXPECT_EQ(r.err.rfind(prefix, 0), 0u) << r.err;
    EXPECT_EQ(Rmutil({"dump", file}).out, "");
    return {r.err.substr(prefix.size(), r.err.size() - prefix.size() - 1), ""};
  }

  // check of the case's record, put in by load, with a context holding the
  // fixture's zone table (or none): its findings, each "Field: problem".
  std::string ThroughCheck(const Case& c, bool withContext = true) {
    const std::string file = dir.File("loaded.dat"), records = dir.File("records");
    std::filesystem::remove(file);
    EXPECT_EQ(Rmutil({"create", file}).exit, 0);
    WriteBytes(records, StoredRecord(c) + "\n");
    EXPECT_EQ(Rmutil({"load", file, records}).exit, 0);
    Scenario zones;
    zones.ctx.AddressCount = 1;
    zones.ctx.TempAddressCount = 10;
    std::string error;
    EXPECT_TRUE(suite::WriteContextFile(dir.File("ctx.json"), zones.ctx, error)) << error;
    std::vector<std::string> args = {"check", file};
    if (withContext) args.insert(args.end(), {"--context", dir.File("ctx.json")});
    const RunResult r = Rmutil(args);
    // Each finding "[CUSTNO] Field: problem", then the summary line.
    std::string findings;
    const std::string key = "[" + cp437::ToUtf8(StoredRecord(c).substr(0, 6)) + "] ";
    for (std::size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = r.out.substr(at, end - at);
      if (line.starts_with(key)) findings += (findings.empty() ? "" : "\n") + line.substr(key.size());
    }
    EXPECT_EQ(r.exit, findings.empty() ? 0 : 3) << r.out << r.err;
    return findings;
  }

  void RunTable(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(FieldOf(c.field).name) + " \"" + cp437::ToUtf8(c.value) + "\"");
      const auto [form, formRecord] = ThroughTheForm(c);
      EXPECT_EQ(form, c.form) << "the form";
      const auto [import, importRecord] = ThroughImport(c);
      EXPECT_EQ(import, c.import) << "import-csv";
      if (import.empty()) {
        EXPECT_EQ(importRecord, StoredRecord(c)) << "import-csv stores it as given";
      }
      if (form.empty() && import.empty()) {
        EXPECT_EQ(importRecord, formRecord) << "stored alike";
      }
      EXPECT_EQ(ThroughCheck(c), c.check) << "check";
    }
  }

  TempDir dir;
};

TEST_F(AddressRules, CreditCodeIs0Or1Or2OrBlank) {
  const std::string refused = "CreditCode: \"%\" is not a credit code (0, 1, 2 or blank)";
  const auto no = [&](const std::string& code) {
    std::string text = refused;
    text.replace(text.find('%'), 1, code);
    return Case{AddressField::CreditCode, code, kAskedAgain, text, text};
  };
  RunTable({
      {AddressField::CreditCode, "0", "", "", ""},
      {AddressField::CreditCode, "1", "", "", ""},
      {AddressField::CreditCode, "2", "", "", ""},
      {AddressField::CreditCode, "", "", "", ""},
      no("3"),
      no("7"),
      no("A"),
      no("-"),
  });
}

TEST_F(AddressRules, CustomerNumberIsGivenAndNotOfTheTemporaryRangeUnlessWhole) {
  const std::string reserved = "Customer Number reserved for Temporary Number. Press F1 to continue.";
  const std::string badTemporary = "CustNo: a temporary number must be \"* \" and digits";
  RunTable({
      {AddressField::CustNo, "42", "", "", ""},
      {AddressField::CustNo, "123456", "", "", ""},
      {AddressField::CustNo, "*", "", "", ""},  // no temporary number: stored "     *"
      {AddressField::CustNo, "", "Input required.Press F1.", "CustNo: no customer number", "CustNo: empty"},
      {AddressField::CustNo, "* X", reserved, badTemporary, badTemporary},
      // The preset temporary add's numbers: an ordinary add refuses them,
      // import-csv stores them as that add does.
      {AddressField::CustNo, "* 5", reserved, "", ""},
  });
}

// A customer number holds what an operator can type; any other field every
// character of code page 437 but the control characters. The form types only
// the former, so an accent or a box line in a name comes in through import-csv
// alone, and check finds no fault in it.
TEST_F(AddressRules, ACustomerNumberHoldsWhatCanBeTypedAnyOtherFieldNoControlCharacter) {
  const std::string illegal = "Illegal character. Press F1 to continue.";
  RunTable({
      {AddressField::Name, "ACME_`^ & CO.", "", "", ""},
      {AddressField::Name, "ACME{", illegal, "", ""},
      {AddressField::Name, "M\x81LLER \xC4\xC4", illegal, "", ""},  // ü and ─ in code page 437
      {AddressField::City, "MONTR\x82" "AL", illegal, "", ""},
      {AddressField::Address1, "1 MAIN ST|", illegal, "", ""},
      {AddressField::Name, "BELL\x07", illegal, "Name: control character U+0007 at byte 5 of the field",
       "Name: \"BELL\\x07\" holds \"\\x07\", a control character"},
      {AddressField::CustNo, "4~", illegal, "CustNo: U+007E at character 2 is not a character an operator can type",
       "CustNo: \"    4~\" holds \"~\", which cannot be typed"},
      {AddressField::CustNo, "4\x81", illegal, "CustNo: U+00FC at character 2 is not a character an operator can type",
       "CustNo: \"    4\xC3\xBC\" holds \"\xC3\xBC\", which cannot be typed"},
  });
}

// The form warns of a ZIP and the operator may keep it: import-csv takes it,
// and check reports it, of its shape alone without a zone table.
TEST_F(AddressRules, ZipIsLookedUpWhenOfFiveCharactersElseItsShapeIsTested) {
  const std::string notOnFile = "ZIP Code not on file. Press ENTER to continue, E to reedit.";
  const std::string mayBeWrong = "Warning! Zip code may be incorrect. Press ENTER to accept, ESCAPE to edit.";
  const std::vector<Case> cases = {
      {AddressField::Zip, "62701", "", "", ""},
      {AddressField::Zip, "60606", notOnFile, "", "Zip: ZIP Code not on file: \"60606\" (prefix 606 has zone 0)"},
      {AddressField::Zip, "6270", mayBeWrong, "",
       "Zip: Zip code may be incorrect: \"6270\" (not five characters, nor shaped like a postal code)"},
      {AddressField::Zip, "627011", mayBeWrong, "",
       "Zip: Zip code may be incorrect: \"627011\" (not five characters, nor shaped like a postal code)"},
      {AddressField::Zip, "", mayBeWrong, "",
       "Zip: Zip code may be incorrect: \"\" (not five characters, nor shaped like a postal code)"},
  };
  RunTable(cases);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ThroughCheck(c, false), c.form == mayBeWrong ? c.check : "") << "check without a context";
  }
}

}  // namespace
