// A keyed file's tables and statements, described once for every SQL store.
// Each store writes the description out in its own dialect (placeholders,
// types, clauses), so that the file store and the server store cannot drift
// apart.
//
//   keyed_file      one row: record_length, record_count, last_sequence (on a
//                   store without a file header, application_id and
//                   format_version before them)
//   keyed_file_key  one row per key: key_number, key_offset, key_length,
//                   duplicates
//   record          id, version, data, and per key k<n> (the key's bytes, so
//                   that keys compare as unsigned bytes) and, for a key that
//                   admits duplicates, s<n> (the sequence that keeps equal
//                   values in insertion order)
//   record_key<n>   the index of key n: (k<n>) unique, or (k<n>, s<n>)
//   change_history  sequence (oldest first), key0, at (seconds since 1970,
//                   UTC), operation, login, host, program, before and after
//                   (the record's bytes, NULL where there is none), with its
//                   index change_history_key (key0, sequence); on a store
//                   whose changes carry a token, also token (the call's own,
//                   unique by change_history_token, NULL for an entry of none:
//                   a load's, an older file's) and token_sequence (the
//                   sequence the change took: an insert's id, an update's new
//                   insertion sequence; NULL where it took none)
//
// record_count changes in the transaction of every insert and delete, so
// that Stat costs the same on any size of file; last_sequence hands out
// record ids, never reused, and insertion sequences.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/recordmanager/file_definition.h"
#include "platform/recordmanager/backend.h"
#include "platform/recordmanager/change_history.h"

namespace rm::sql {

// "NARM": marks a keyed file of ours, in the file's header or its head row.
inline constexpr std::int64_t kApplicationId = 0x4E41524D;
inline constexpr std::int64_t kFormatVersion = 1;

// The types of the description's columns and parameters.
enum class Type {
  kInteger,
  kBytes,
  kText,
  kFlag,      // yes or no
  kSequence,  // an integer key the store hands out in order (the history's)
};

// What differs between SQL stores.
struct Dialect {
  char placeholder;  // '?' or '$', followed by the parameter's number
  const char* integer;
  const char* bytes;
  const char* text;
  const char* flag;
  const char* yes;
  const char* no;
  const char* sequence;  // the whole column type of a Type::kSequence column
  const char* nullBytes;  // a NULL of the bytes type
  // A store without a file header keeps the marks in keyed_file's row.
  bool marksInHead;
  const char* lockForUpdate;  // appended to a SELECT that the transaction is to hold
  const char* now;            // the time of a change, in seconds since 1970 (UTC)
  // The history table is made with the keyed file (true), or, on a store
  // whose files may predate it, by the first change that needs it.
  bool historyAtCreate;
  // Each change carries a token of its own in its history entry, by which
  // a change whose answer was lost is found: a store on a server, where a
  // connection can be lost between a commit and its answer. A file store
  // learns every outcome in its own process and keeps no token.
  bool changeTokens;
  // A row's values arrive whole, however long (a server's answer through
  // libpq): a read asks for no more of a record's bytes than a record holds
  // and one more, which tells that it is longer. A store that reads a value
  // at a time bounds it on its connection instead.
  bool boundsReads;
  const char* builtin;  // before a built-in function's name, the schema that holds it
  // The type of a column or parameter as this dialect writes it.
  const char* Spell(Type type) const;
};

// The file store's dialect (SQLite) and the server store's (PostgreSQL).
extern const Dialect kSqliteDialect;
extern const Dialect kPostgresDialect;

// The tables' names, without the prefix that a store puts before them.
inline constexpr const char* kHeadTable = "keyed_file";
inline constexpr const char* kKeyTable = "keyed_file_key";
inline constexpr const char* kRecordTable = "record";
inline constexpr const char* kHistoryTable = "change_history";

// The column of key `key`'s bytes, "k<n>".
std::string KeyColumn(int key);
// The insertion sequence of duplicates key `key`, "s<n>".
std::string OrderColumn(int key);
// The index of key `key`, "record_key<n>".
inline constexpr std::string_view kKeyIndexPrefix = "record_key";
std::string KeyIndex(int key);
// The history's index by key 0, and a change token's columns and unique
// index (Dialect::changeTokens).
inline constexpr const char* kHistoryIndex = "change_history_key";
inline constexpr const char* kTokenColumn = "token";
inline constexpr const char* kTokenSequenceColumn = "token_sequence";
inline constexpr const char* kTokenIndex = "change_history_token";

// A table's column as CREATE TABLE writes it.
struct Column {
  std::string name;
  Type type;
  bool notNull = true;
  bool primaryKey = false;
};

// The tables' columns.
std::vector<Column> HeadColumns(const Dialect& dialect);
std::vector<Column> KeyRowColumns();
std::vector<Column> RecordTableColumns(const FileDefinition& definition);
std::vector<Column> HistoryColumns();
// The history's columns of a change's token (Dialect::changeTokens), after
// HistoryColumns: nullable, so that entries without one stay valid.
std::vector<Column> TokenColumns();

// Columns of every record query: id, version, data, then s<n> of each
// duplicates key in key order.
inline constexpr int kIdColumn = 0;
inline constexpr int kVersionColumn = 1;
inline constexpr int kDataColumn = 2;

// The names of columns, joined by ", ".
std::string ColumnNames(const std::vector<Column>& columns);
// "id, version, data" and the sequence columns: what a read delivers.
std::string RecordColumns(const Dialect& dialect, const FileDefinition& definition);
// The order of key `key`, equal values of a duplicates key by their sequence.
std::string OrderBy(const FileDefinition& definition, int key, bool descending);

// One table or index of a keyed file's own schema. Whatever else a file's
// schema holds (a trigger, a view, another table or index) was put there by
// someone else: the stores never make it and never need it.
struct SchemaObject {
  const char* kind;   // "table" or "index"
  std::string name;   // without the prefix
  std::string table;  // the table it belongs to: a table's own name, an index's table
  std::string sql;    // the statement that makes it, as the store runs it
  // Made with the file (CreateKeyedFileSql); otherwise only by the first
  // change that needs it, so that a file may not have it yet.
  bool atCreate;
};
// Every table and index of a keyed file of `definition`, in the order they
// are made: the head table, the key table, the records and their key
// indexes, the history and its indexes.
std::vector<SchemaObject> KeyedFileObjects(const Dialect& dialect, const std::string& prefix,
                                           const FileDefinition& definition);

// A new keyed file: the objects of KeyedFileObjects that are made at create,
// then its head row and key rows, as a script; `prefix` goes before every
// table's name (a server's schema). Only numbers of our own making enter the
// text.
std::string CreateKeyedFileSql(const Dialect& dialect, const std::string& prefix, const FileDefinition& definition);
// The index of key `key`.
std::string CreateKeyIndexSql(const std::string& prefix, const FileDefinition& definition, int key);
// The history's table and index where they are missing.
std::string CreateHistoryTableSql(const Dialect& dialect, const std::string& prefix);
std::string CreateHistoryIndexSql(const std::string& prefix);
// The token's columns and unique index where they are missing: a history
// table made before changes carried tokens gains them.
std::string CreateTokenColumnsSql(const Dialect& dialect, const std::string& prefix);
std::string CreateTokenIndexSql(const std::string& prefix);

// The values a statement's parameters take, by what they are: a statement
// lists its own parameters, and the caller hands it these by name, so that
// no caller counts placeholders.
enum class Value {
  kKeyValue,       // the key value sought, or of the place to move from
  kOrder,          // the place's sequence (a duplicates key)
  kRows,           // how many rows a page holds
  kId,             // the record's id
  kVersion,        // the record's version as read
  kData,           // the record's new bytes
  kDataAsRead,     // the record's bytes as read
  kKeyOf,          // the value of key `key` in kData
  kOrderOf,        // the sequence of key `key` (a duplicates key)
  kTakesSequence,  // whether key `key` takes a new sequence
  kLogin,          // the change's author
  kHost,
  kProgram,
  kAfterSequence,  // history: entries after this sequence
  kSince,          // history: entries at or after this time
  kHistoryKey,     // history: the key-0 value
  kTime,           // history: the time before which entries go
  kCount,          // records added by a load
  kLastSequence,   // the load's last sequence
  kFromId,         // ids in (kFromId, kToId]
  kToId,
  kToken,          // the change's token
};
// One parameter of a statement: which value it takes.
struct Parameter {
  Value value;
  int key = -1;  // for the values of one key
  friend bool operator==(const Parameter&, const Parameter&) = default;
};
// The type a value is bound as.
Type TypeOf(Value value);

// A statement's text and its parameters in the order of their numbers.
struct Statement {
  std::string text;
  std::vector<Parameter> parameters;
  // The parameters' types, as a server's PREPARE lists them.
  std::string Types(const Dialect& dialect) const;
};

// Writes a statement: Place gives the placeholder of a value, the same one
// for a value named again. Numbers follow the order of the calls, so a
// writer places one value per expression: the operands of a chain of +
// are evaluated in no set order.
class StatementWriter {
 public:
  explicit StatementWriter(const Dialect& dialect) : dialect_(dialect) {}
  std::string Place(Value value, int key = -1);
  Statement Done(std::string text) { return {std::move(text), std::move(parameters_)}; }

 private:
  const Dialect& dialect_;
  std::vector<Parameter> parameters_;
};

// The values of one call, which a statement's parameters take by name.
struct Values {
  const FileDefinition* definition = nullptr;  // for the keys' values in `data`
  std::string_view keyValue{}, data{}, dataAsRead{}, historyKey{}, token{};
  std::int64_t order = 0, rows = 0, id = 0, version = 0;
  std::int64_t afterSequence = 0, since = 0, time = 0, count = 0, lastSequence = 0, fromId = 0, toId = 0;
  const std::vector<std::int64_t>* orders = nullptr;  // per key, for kOrderOf
  const std::vector<bool>* takesSequence = nullptr;   // per key, for kTakesSequence
  const ChangeAuthor* author = nullptr;
};

// Hands each parameter's value, in the statement's order, to `sink`, which
// has Bytes(number, view), Text(number, view), Int64(number, value) and
// Flag(number, value); numbers from 1.
template <typename Sink>
void BindValues(const std::vector<Parameter>& parameters, const Values& v, Sink& sink) {
  int number = 0;
  for (const Parameter& p : parameters) {
    ++number;
    const std::size_t key = static_cast<std::size_t>(p.key);
    switch (p.value) {
      case Value::kKeyValue: sink.Bytes(number, v.keyValue); break;
      case Value::kOrder: sink.Int64(number, v.order); break;
      case Value::kRows: sink.Int64(number, v.rows); break;
      case Value::kId: sink.Int64(number, v.id); break;
      case Value::kVersion: sink.Int64(number, v.version); break;
      case Value::kData: sink.Bytes(number, v.data); break;
      case Value::kDataAsRead: sink.Bytes(number, v.dataAsRead); break;
      case Value::kKeyOf: sink.Bytes(number, KeyValue(*v.definition, p.key, v.data)); break;
      case Value::kOrderOf: sink.Int64(number, (*v.orders)[key]); break;
      case Value::kTakesSequence: sink.Flag(number, (*v.takesSequence)[key]); break;
      case Value::kLogin: sink.Text(number, v.author->login); break;
      case Value::kHost: sink.Text(number, v.author->host); break;
      case Value::kProgram: sink.Text(number, v.author->program); break;
      case Value::kAfterSequence: sink.Int64(number, v.afterSequence); break;
      case Value::kSince: sink.Int64(number, v.since); break;
      case Value::kHistoryKey: sink.Bytes(number, v.historyKey); break;
      case Value::kTime: sink.Int64(number, v.time); break;
      case Value::kCount: sink.Int64(number, v.count); break;
      case Value::kLastSequence: sink.Int64(number, v.lastSequence); break;
      case Value::kFromId: sink.Int64(number, v.fromId); break;
      case Value::kToId: sink.Int64(number, v.toId); break;
      case Value::kToken: sink.Bytes(number, v.token); break;
    }
  }
}

// How a seek delivers: one record; every record from the place on, one per
// step (a walk in a read transaction); or a page of kRows, beginning with
// the place itself when its record is still there, so that pages join up.
enum class Shape { kOne, kWalk, kPage };

// The record query of key `key` from `table`.
Statement SeekStatement(const Dialect& dialect, const std::string& table, const FileDefinition& definition, int key,
                        Seek how, Shape shape = Shape::kOne);
// One row when a record of `table` has kKeyValue as its key `key`, none when
// none has: the look by key that reads no record.
Statement ExistsStatement(const Dialect& dialect, const std::string& table, int key);
// The columns an insert fills: id, version, data, and per key k<n> and s<n>.
std::string InsertColumns(const FileDefinition& definition);
// The history's columns that an entry fills, and the query of a batch of
// entries (of every record, or of one key-0 value). Of a value longer than
// an entry holds (kHistoryTextBytes, `recordLength`) only a byte or a
// character more is asked for, which tells that it is longer: a row that
// someone wrote by hand never costs more than its bounds to send and keep.
std::string HistoryEntryColumns();
Statement HistoryBatchStatement(const Dialect& dialect, const std::string& prefix, bool oneKey, int recordLength);
// Removes the history's entries made before kTime. Each store learns how
// many went from its own connection, not from rows sent back.
Statement PruneHistoryStatement(const Dialect& dialect, const std::string& prefix);

// The statements of a change, each written here once. A store runs them its
// own way: the file store one after another inside one transaction, the
// server store joined by WITH into one statement, one round trip. Each
// writes into the writer `w` that the whole statement is written with, so
// that a value named twice takes one placeholder. `prefix` goes before every
// table's name (a server's schema and a dot).

// The record's insert: id `id` (an expression: a placeholder, or a column of
// `from`), version 1, the new bytes and their keys, and the id as the
// insertion sequence of every duplicates key; from the row of `from` when
// given, else one row of values (which SQLite runs without the machinery of
// a query: a fifth less work for a load of records).
std::string RecordInsertSql(StatementWriter& w, const std::string& prefix, const FileDefinition& definition,
                            const std::string& id, const std::string& from = "");
// The record's update, only where id, version and bytes are still those
// read (so that a row restored from an older copy with the same id and
// version is not taken for the one read): the new bytes and their keys, the
// version one higher, and each duplicates key's sequence as `order` spells it.
std::string RecordUpdateSql(StatementWriter& w, const std::string& prefix, const FileDefinition& definition,
                            const std::function<std::string(int key)>& order);
// The record's delete, only where id, version and bytes are still those read.
std::string RecordDeleteSql(StatementWriter& w, const std::string& prefix);
// The keyed file's row: one record more and a new sequence, returned.
std::string CountInsertSql(const std::string& prefix);
// A new sequence, returned; only `when` (a condition, or empty for always).
std::string TakeSequenceSql(const std::string& prefix, const std::string& when = "");
// One record less; only `when`.
std::string CountDeleteSql(const std::string& prefix, const std::string& when = "");
// A load's records: kCount more, and its last id the last sequence.
std::string CountBulkSql(StatementWriter& w, const std::string& prefix);
// The records counted, and the last sequence handed out (held by the
// transaction where the dialect can hold one row).
std::string CountSql(const std::string& prefix);
std::string LastSequenceSql(const Dialect& dialect, const std::string& prefix, bool hold);
// One entry of the change history: filed under `key0`, with the record
// `before` and `after` the change (expressions: placeholders, columns of
// `from`, or the dialect's NULL bytes), signed with the change's author; one
// entry per row of `from` when given. With `tokenSequence` (an expression:
// the sequence the change took, or the dialect's NULL integer), the entry
// also carries the call's token (kToken).
std::string HistoryInsertSql(StatementWriter& w, const Dialect& dialect, const std::string& prefix, ChangeKind kind,
                             const std::string& key0, const std::string& before, const std::string& after,
                             const std::string& from = "", const std::string* tokenSequence = nullptr);
// The entries of a load's records, made from its rows once they are all in:
// of the records with ids in (kFromId, kToId], in the order of their ids,
// one statement for the whole load rather than one a record.
Statement LoadHistoryStatement(const Dialect& dialect, const std::string& prefix);
// The entry of the change that carried the token (kToken): the sequence it
// took, as HistoryInsertSql wrote it. The entry is rewritten as it is, so
// that the answer follows a commit of its own (see the server store's
// resolution of a lost answer); no row when no such change committed.
std::string TokenCheckSql(StatementWriter& w, const std::string& prefix);

// The record just inserted under `id`, as Insert delivers it: version 1, and
// the id as the sequence of every duplicates key.
void DeliverInserted(const FileDefinition& definition, std::int64_t id, std::string_view data, StoredRecord& out);
// Which duplicates keys of `definition` an update from `asRead` to `data`
// gives a new sequence: those whose value changes.
std::vector<bool> TakesSequence(const FileDefinition& definition, std::string_view asRead, std::string_view data);
// The record an update stored: the one read, one version on, its new bytes,
// and `sequence` as the order of every key in `takes`.
void DeliverUpdated(const FileDefinition& definition, const StoredRecord& asRead, std::string_view data,
                    const std::vector<bool>& takes, std::int64_t sequence, StoredRecord& out);

}  // namespace rm::sql
