// Every statement of a keyed file reaches its records through an index: none
// reads the whole table of records, none sorts, and a seek on a duplicates key
// names the insertion sequence as well as the value, since a seek on the value
// alone would walk over every earlier duplicate. What is checked is only what
// matters of SQLite's plan, not its wording, which changes between versions.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <utility>
#include <vector>

#include "platform/recordmanager/sqlite/sqlite_history.h"
#include "platform/recordmanager/keyed_file_sql.h"
#include "record/address_record.h"
#include "platform/recordmanager/tests/rm_test_support.h"

namespace {

using namespace rm;

// The plan's lines, one per step.
std::vector<std::string> Plan(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  const std::string explain = "EXPLAIN QUERY PLAN " + sql;
  if (sqlite3_prepare_v2(db, explain.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return {"cannot prepare"};
  std::vector<std::string> plan;
  while (sqlite3_step(stmt) == SQLITE_ROW) plan.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3)));
  sqlite3_finalize(stmt);
  return plan;
}

// Every statement a file of the embedded store runs, by name, as the
// description writes them for it.
std::vector<std::pair<std::string, std::string>> FileStatements(const FileDefinition& d) {
  const sql::Dialect& dialect = sql::kSqliteDialect;
  const std::string table = sql::kRecordTable;
  static const char* const kSeekNames[] = {"first", "last", "equal", "greater or equal", "after", "before"};
  std::vector<std::pair<std::string, std::string>> all;
  for (std::size_t i = 0; i < d.keys.size(); ++i) {
    const int n = static_cast<int>(i);
    const std::string key = "key " + std::to_string(n) + " ";
    for (int s = 0; s < 6; ++s)
      all.emplace_back(key + kSeekNames[s], sql::SeekStatement(dialect, table, d, n, static_cast<Seek>(s)).text);
    all.emplace_back(key + "exists", sql::ExistsStatement(dialect, table, n).text);
    all.emplace_back(key + "walk after", sql::SeekStatement(dialect, table, d, n, Seek::kAfter, sql::Shape::kWalk).text);
    all.emplace_back(key + "walk before",
                     sql::SeekStatement(dialect, table, d, n, Seek::kBefore, sql::Shape::kWalk).text);
  }
  sql::StatementWriter w(dialect);
  all.emplace_back("insert", sql::RecordInsertSql(w, "", d, w.Place(sql::Value::kId)));
  all.emplace_back("update", sql::RecordUpdateSql(w, "", d, [&](int n) { return w.Place(sql::Value::kOrderOf, n); }));
  all.emplace_back("delete", sql::RecordDeleteSql(w, ""));
  all.emplace_back("count", sql::CountSql(""));
  all.emplace_back("last sequence", sql::LastSequenceSql(dialect, "", false));
  all.emplace_back("count insert", sql::CountInsertSql(""));
  all.emplace_back("take sequence", sql::TakeSequenceSql(""));
  all.emplace_back("count delete", sql::CountDeleteSql(""));
  all.emplace_back("count bulk", sql::CountBulkSql(w, ""));
  return all;
}

bool Has(const std::string& line, const std::string& word) { return line.find(word) != std::string::npos; }

// What is wrong with the plan of statement `name`; empty when nothing is.
std::string PlanProblem(const FileDefinition& d, const std::string& name, const std::vector<std::string>& plan) {
  for (const std::string& line : plan) {
    if (line == "cannot prepare") return line;
    if (Has(line, "TEMP B-TREE")) return "sorts: " + line;
    // The one-row table of the file's counters may be read whole.
    if (Has(line, "SCAN") && Has(line, "record") && !Has(line, "INDEX")) return "reads the whole table: " + line;
  }
  for (std::size_t i = 0; i < d.keys.size(); ++i) {
    const std::string n = std::to_string(i);
    if (name.rfind("key " + n + " ", 0) != 0) continue;
    const std::string line = plan.empty() ? "" : plan.front();
    if (!Has(line, "record_key" + n)) return "not on the index of key " + n + ": " + line;
    const bool place = name.ends_with(" after") || name.ends_with(" before");
    if (place && d.keys[i].duplicates && !Has(line, "s" + n)) return "seeks on the value alone: " + line;
  }
  return "";
}

TEST(QueryPlans, EveryStatementGoesThroughAnIndexAndNothingSorts) {
  const FileDefinition definitions[] = {AddressFileDefinition(),
                                        FileDefinition{40, {{10, 4, true}, {0, 8, false}, {20, 3, true}}}};
  rmtest::TempDir dir;
  int n = 0;
  for (const FileDefinition& d : definitions) {
    const std::string path = dir.File("f" + std::to_string(++n));
    ASSERT_EQ(CreateKeyedFile(path, d), kOk);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    for (const auto& [name, sql] : FileStatements(d)) {
      SCOPED_TRACE(name + ": " + sql);
      EXPECT_EQ(PlanProblem(d, name, Plan(db, sql)), "");
    }
    sqlite3_close(db);
  }
}

// One customer's history is a seek on its index, the whole history a walk
// of the entries in order; neither sorts.
TEST(QueryPlans, TheHistoryIsReadThroughItsIndexes) {
  rmtest::TempDir dir;
  const std::string path = dir.File("h");
  ASSERT_EQ(CreateKeyedFile(path, AddressFileDefinition()), kOk);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  for (const bool oneKey : {true, false}) {
    const std::vector<std::string> plan = Plan(db, sqlite::HistorySelectSql(oneKey, AddressFileDefinition().recordLength).text);
    ASSERT_EQ(plan.size(), 1u) << plan.front();
    EXPECT_FALSE(Has(plan[0], "TEMP B-TREE")) << plan[0];
    EXPECT_TRUE(Has(plan[0], "SEARCH")) << plan[0];
    if (oneKey) {
      EXPECT_TRUE(Has(plan[0], "change_history_key (key0=? AND sequence>?)")) << plan[0];
    }
  }
  sqlite3_close(db);
}

}  // namespace
