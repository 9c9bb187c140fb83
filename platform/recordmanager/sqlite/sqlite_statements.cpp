#include "platform/recordmanager/sqlite/sqlite_statements.h"

#include "platform/recordmanager/sqlite/sqlite_schema.h"

namespace rm::sqlite {

namespace {

constexpr const char* kBegin = "BEGIN IMMEDIATE";
constexpr const char* kBeginRead = "BEGIN";
constexpr const char* kCommit = "COMMIT";
constexpr const char* kRollback = "ROLLBACK";

const sql::Dialect& kDialect = sql::kSqliteDialect;

// A statement of the description without parameters.
sql::Statement Plain(std::string text) { return {std::move(text), {}}; }

// A statement the description writes into a writer of its own.
template <typename Write>
sql::Statement Written(Write&& write) {
  sql::StatementWriter w(kDialect);
  std::string text = write(w);
  return w.Done(std::move(text));
}

}  // namespace

namespace {

struct BindTo {
  sqlite3_stmt* stmt;
  sqlite3_destructor_type lifetime;
  void Bytes(int number, std::string_view bytes) {
    // Keys are bound as BLOBs, never as text: SQLite orders every text before
    // every BLOB, and only BLOBs compare as unsigned bytes.
    sqlite3_bind_blob(stmt, number, bytes.data(), static_cast<int>(bytes.size()), lifetime);
  }
  void Text(int number, std::string_view text) {
    sqlite3_bind_text(stmt, number, text.data(), static_cast<int>(text.size()), lifetime);
  }
  void Int64(int number, std::int64_t value) { sqlite3_bind_int64(stmt, number, value); }
  void Flag(int number, bool value) { sqlite3_bind_int(stmt, number, value ? 1 : 0); }
};

}  // namespace

sqlite3_stmt* LazyStatement::Bind(const sql::Values& values, bool copy) noexcept {
  db_->Count(&StoreTally::statementsRun);
  BindTo sink{get(), copy ? SQLITE_TRANSIENT : SQLITE_STATIC};
  if (sink.stmt != nullptr) sql::BindValues(parameters_, values, sink);
  return sink.stmt;
}

int FileStatements::Prepare(const Database& db, const FileDefinition& definition) {
  keys.clear();
  keys.resize(definition.keys.size());
  const std::string table = sql::kRecordTable;
  int column = sql::kDataColumn + 1;
  for (std::size_t i = 0; i < definition.keys.size(); ++i) {
    const int n = static_cast<int>(i);
    KeyStatements& k = keys[i];
    for (int s = 0; s < kSeekKinds; ++s)
      k.seek[static_cast<std::size_t>(s)].Set(db, sql::SeekStatement(kDialect, table, definition, n, static_cast<Seek>(s)));
    k.walk[0].Set(db, sql::SeekStatement(kDialect, table, definition, n, Seek::kAfter, sql::Shape::kWalk));
    k.walk[1].Set(db, sql::SeekStatement(kDialect, table, definition, n, Seek::kBefore, sql::Shape::kWalk));
    k.exists.Set(db, sql::ExistsStatement(kDialect, table, n));
    if (definition.keys[i].duplicates) k.orderColumn = column++;
  }
  begin.Set(db, kBegin);
  commit.Set(db, kCommit);
  rollback.Set(db, kRollback);
  beginRead.Set(db, kBeginRead);
  // The statements of a change, run one after another in its transaction:
  // the keyed file's row first, which hands out the id.
  count.Set(db, Plain(sql::CountSql("")));
  lastSequence.Set(db, Plain(sql::LastSequenceSql(kDialect, "", false)));
  countInsert.Set(db, Plain(sql::CountInsertSql("")));
  takeSequence.Set(db, Plain(sql::TakeSequenceSql("")));
  countDelete.Set(db, Plain(sql::CountDeleteSql("")));
  countBulk.Set(db, Written([&](sql::StatementWriter& w) { return sql::CountBulkSql(w, ""); }));
  // The id is also the insertion sequence of every duplicates key.
  insert.Set(db, Written([&](sql::StatementWriter& w) {
    return sql::RecordInsertSql(w, "", definition, w.Place(sql::Value::kId));
  }));
  // A duplicates key's sequence as taken beforehand (takeSequence) or kept.
  update.Set(db, Written([&](sql::StatementWriter& w) {
    return sql::RecordUpdateSql(w, "", definition, [&](int n) { return w.Place(sql::Value::kOrderOf, n); });
  }));
  remove.Set(db, Written([&](sql::StatementWriter& w) { return sql::RecordDeleteSql(w, ""); }));
  // Every column the statements name, in one statement prepared and never
  // run: a file whose tables lack one is not ours, and says so at its open
  // rather than at its first change.
  Statement check;
  return check.Prepare(db, "SELECT " + sql::InsertColumns(definition) + ", record_count, last_sequence FROM " +
                               sql::kRecordTable + ", " + sql::kHeadTable + " WHERE 0");
}

}  // namespace rm::sqlite
