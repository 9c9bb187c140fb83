// Every statement of a keyed file seeks on its key's whole index: a seek on
// the value alone would walk over every earlier duplicate, and a sort would
// read the whole file.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "platform/recordmanager/sqlite/sqlite_statements.h"
#include "record/address_record.h"
#include "rm_test_support.h"

namespace {

using namespace rm;

// Prepares the statement under EXPLAIN QUERY PLAN and joins the detail text of each plan row, each
// followed by "; ", so a one-step plan reads like "SEARCH record USING INDEX record_key0 (k0=?);
// ". A statement that will not prepare gives "cannot prepare", which no expectation matches.
std::string Plan(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  const std::string explain = "EXPLAIN QUERY PLAN " + sql;
  if (sqlite3_prepare_v2(db, explain.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return "cannot prepare";
  std::string plan;
  while (sqlite3_step(stmt) == SQLITE_ROW) plan += std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3))) + "; ";
  sqlite3_finalize(stmt);
  return plan;
}

// What the plan of each statement must say, by the statement's name.
std::string Expected(const FileDefinition& d, const std::string& name) {
  for (std::size_t i = 0; i < d.keys.size(); ++i) {
    const std::string n = std::to_string(i);
    // The trailing space keeps prefixes apart: "key 1 " does not match a name starting "key 10 ".
    const std::string key = "key " + n + " ";
    if (name.rfind(key, 0) != 0) continue;
    const std::string what = name.substr(key.size());
    const std::string index = "USING INDEX record_key" + n;
    // With duplicates, after and before seek on the row value (kN,sN), so key 0 of a duplicate key
    // expects "(k0,s0)>(?,?)" and starts right past the current duplicate; without duplicates the
    // value kN alone is unique.
    const std::string k = "k" + n, place = d.keys[i].duplicates ? "(k" + n + ",s" + n + ")" : k;
    if (what == "first" || what == "last") return "SCAN record " + index + "; ";
    if (what == "equal") return "SEARCH record " + index + " (" + k + "=?); ";
    if (what == "greater or equal") return "SEARCH record " + index + " (" + k + ">?); ";
    if (what == "after") return "SEARCH record " + index + " (" + place + (d.keys[i].duplicates ? ">(?,?)); " : ">?); ");
    if (what == "before") return "SEARCH record " + index + " (" + place + (d.keys[i].duplicates ? "<(?,?)); " : "<?); ");
    // Exists reads nothing but the index, so the plan names it as covering.
    if (what == "exists") return "SEARCH record USING COVERING INDEX record_key" + n + " (" + k + "=?); ";
  }
  // Update and delete reach the record by its rowid.
  if (name == "update" || name == "delete") return "SEARCH record USING INTEGER PRIMARY KEY (rowid=?); ";
  // A plain insert gives no plan rows, hence the empty string.
  if (name == "insert") return "";
  return "SCAN keyed_file; ";  // its one row
}

TEST(QueryPlans, EverySeekUsesTheWholeIndexAndNothingSorts) {
  const FileDefinition definitions[] = {AddressFileDefinition(),
                                        FileDefinition{40, {{10, 4, true}, {0, 8, false}, {20, 3, true}}}};
  rmtest::TempDir dir;
  int n = 0;
  // Each definition gets a fresh file, named f1, f2, so one definition's tables never meet
  // another's.
  for (const FileDefinition& d : definitions) {
    const std::string path = dir.File("f" + std::to_string(++n));
    ASSERT_EQ(CreateKeyedFile(path, d), kOk);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    for (const auto& [name, sql] : sqlite::AllStatementSql(d)) {
      // Names the failing statement and its text in any mismatch.
      SCOPED_TRACE(name + ": " + sql);
      EXPECT_EQ(Plan(db, sql), Expected(d, name));
    }
    sqlite3_close(db);
  }
}

}  // namespace
