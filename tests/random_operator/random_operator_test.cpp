// Random operators through the whole program, on real files: after every
// transfer and at the end the address file is sound, AddressCount matches the
// records on file, and the control record matches the context.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <iostream>
#include <set>

#include "NA/run.h"
#include "NA/storage/control_record.h"
#include "NA/storage/shipping_address.h"
#include "tests/random_operator/random_operator.h"
#include "tests/support/program_fixture.h"

namespace {

// An unset or empty variable gives the fallback. Text that is not a number gives 0 through atol,
// so no seeds run.
long EnvOr(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atol(v) : fallback;
}

std::string IntegrityCheck(const std::string& file) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
      result = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return result;
}

// The control record's seven fields as the context says they must be.
std::string ExpectedControlFields(const suite::SuiteContext& c) {
  // The widths 2+8+13+5+8+6+4 make 46 bytes, the span CheckFiles compares from offset 256.
  return LeftJustify(c.ControlText1, 2) + LeftJustify(c.ControlText2, 8) + LeftJustify(c.ControlText3, 13) +
         LeftJustify(DecimalText(c.ShipmentCount), 5) + LeftJustify(DecimalText(c.AddressCount), 8) +
         LeftJustify(c.ControlText6, 6) + LeftJustify(DecimalText(c.TempAddressCount), 4);
}

void CheckFiles(ProgramFixture& f, const suite::SuiteContext& ctx, bool controlWritten) {
  ASSERT_EQ(IntegrityCheck(f.addressFile), "ok");
  const auto records = f.Records();
  std::set<std::string> numbers;
  for (const auto& r : records) {
    // Each record is 116 bytes, and its first 6 are the customer number.
    ASSERT_EQ(r.size(), 116u);
    numbers.insert(r.substr(0, 6));
  }
  // The set drops repeats, so a smaller set means two records share a number.
  ASSERT_EQ(numbers.size(), records.size()) << "key 0 is not unique";
  ASSERT_EQ(ctx.AddressCount, static_cast<suite::Int>(records.size()));
  if (controlWritten) {
    ASSERT_EQ(f.ControlFileBytes().substr(256, 46), ExpectedControlFields(ctx));
  }
}

TEST(RandomOperator, ManyKeysLoseNothing) {
  const long keysPerSeed = EnvOr("RANDOM_OPERATOR_KEYS", 15000);
  const long seeds = EnvOr("RANDOM_OPERATOR_SEEDS", 3);
  long totalKeys = 0, transfers = 0, adds = 0, modifies = 0, deletes = 0, lookups = 0;
  for (std::uint32_t seed = 1; seed <= seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    ProgramFixture f;
    std::vector<std::string> initial;
    // Thirty records numbered "     1" to "    30". Their abbreviations repeat every 28 (i=1 and
    // i=29 both give "B1"), so key 1 holds duplicates.
    for (int i = 1; i <= 30; ++i)
      initial.push_back(AddressRecord(RightJustify(std::to_string(i), 6), "CUSTOMER " + std::to_string(i),
                                      std::string(1, static_cast<char>('A' + i % 7)) + std::to_string(i % 4),
                                      "1 MAIN ST", "", "SPRINGFIELD", "IL", "62701", "0"));
    f.AddRecords(initial);
    // The suite's counters start as the files say.
    suite::SuiteContext ctx = f.ctx;
    // Sets the zone element that a ZIP starting 627, as in the records' 62701, looks up by
    // ZipBench's mapping.
    ctx.ZoneTable.values[(8 - 1) * 100 + (3 - 1) * 10 + (7 - 1)] = 3;
    RandomOperator op(seed);
    long keys = 0;
    // After keysPerSeed keys it returns an empty key, and the catch below ends that run.
    f.terminal.keySource = [&](const term::TextScreen& s) {
      if (keys == keysPerSeed) return term::Key{};
      ++keys;
      return op.Next(s);
    };
    bool controlWritten = false;
    // Each RunProgram returns the next program's name, or empty to stop. The context is carried
    // into the next run.
    for (;;) {
      NaState na(ctx, f.screen, f.terminal, &f.failing, f.log);
      std::string program;
      try {
        program = RunProgram(na);
      } catch (const term::ScriptExhausted&) {
      }
      // Keeps the counters the run left, so the next run and CheckFiles see them.
      ctx = na.ctx;
      // File failures end at ST, so reaching it means a record-manager call failed.
      ASSERT_NE(program, "ST") << ctx.ErrorLocation << " status " << ctx.FileStatus;
      // The control record is compared only after an add or delete was confirmed and its first
      // byte is no longer the fixture's 'c'.
      controlWritten = controlWritten || op.adds + op.deletes > 0;
      CheckFiles(f, ctx, controlWritten && f.ControlFileBytes().substr(256, 1) != "c");
      if (program.empty()) break;
      ++transfers;
    }
    totalKeys += keys;
    adds += op.adds;
    modifies += op.modifies;
    deletes += op.deletes;
    lookups += op.lookups;
  }
  std::cout << "keys " << totalKeys << ", transfers " << transfers << ", adds " << adds << ", modifies "
            << modifies << ", deletes " << deletes << ", lookups " << lookups << "\n";
}

}  // namespace
