#include "platform/recordmanager/postgres/pg_keyed_file.h"

#include <algorithm>
#include <cstdlib>

#include "platform/recordmanager/postgres/pg_copy_rows.h"
#include "platform/recordmanager/postgres/pg_schema.h"
#include "platform/recordmanager/history_reading.h"
#include "platform/recordmanager/keyed_file_sql.h"
#include "platform/recordmanager/postgres/pg_statements.h"
#include "platform/recordmanager/record_manager.h"

namespace rm::pg {
namespace {

// A page of rows read ahead: the first of a scan as big as a list on the
// screen and a little more, then growing, never holding more than this.
constexpr std::size_t kFirstAheadRows = 32;
constexpr std::size_t kMostAheadRows = 1024;
constexpr std::size_t kMostAheadBytes = 1 << 20;
}  // namespace

int PgKeyedFile::Open(const ServerName& name, const ChangeAuthor& author, std::shared_ptr<SessionPool> pool,
                      std::unique_ptr<PgKeyedFile>& file) {
  // An Open is one call: connecting (trying again while no server takes
  // writes) and reading the file, all within the name's wait bound.
  const long long started = MonotonicMs();
  const int wait = WaitBoundSeconds(name.connection, name.waitSeconds);
  for (;;) {
    std::unique_ptr<Session> session;
    bool reused = false;
    if (int st = pool->Take(name.connection, session, reused, started + wait * 1000LL); st != kOk) return st;
    std::unique_ptr<PgKeyedFile> f(new PgKeyedFile(author, name, pool, std::move(session)));
    f->connection_.BeginCall(started, wait);
    const int st = f->OpenFile();
    f->connection_.EndCall();
    // A kept session can have lost its server unseen (a network gone while
    // it lay idle): such an Open connects anew, as every Open once did.
    if (st == kIoError && reused && f->connection_.Broken()) continue;
    if (st == kOk) file = std::move(f);
    return st;
  }
}

PgKeyedFile::~PgKeyedFile() {
  AbandonBulk();
  pool_->Return(server_, std::move(session_));
}

int PgKeyedFile::OpenFile() {
  std::optional<PreparedFile>& prepared = session_->prepared;
  // When the session has this file's changes prepared, whether the history
  // they write to is still there rides along, and whether its entries can
  // now carry a token that the prepared changes do not.
  const bool kept = prepared && prepared->file == file_;
  bool history = false;
  HistoryTokens tokens;
  if (int st = ReadDefinition(connection_, file_, definition_, pageSize_, kept && prepared->changes ? &history : nullptr,
                              kept, &tokens);
      st != kOk)
    return st;
  // An open takes what plain reads take and no more: a file opened only to
  // be read (rmutil stat, dump, check; NA's inquiry and lookup window)
  // passes another session's lock that plain reads pass. What a change
  // needs comes with the first change (PrepareToChange).
  //
  // The same file with the same definition keeps the statements the session
  // has, even when it was replaced since: the server plans them again on the
  // tables now there. Any other file, another definition, a history gone or
  // one that gained the token since has its own.
  if (!kept || prepared->definition != definition_ || (prepared->changes && !history) ||
      (prepared->changes && !prepared->tokens && tokens.carried)) {
    if (prepared) {
      prepared.reset();
      if (int st = connection_.Script("DEALLOCATE ALL"); st != kOk) return st;
    }
    // The statements name the record table's columns: a table without them
    // is no keyed file of ours.
    if (int st = PrepareReadStatements(connection_, file_, definition_); st != kOk) {
      // What was prepared before the failure goes, so that the session can
      // prepare again.
      if (!connection_.Broken()) connection_.Script("DEALLOCATE ALL");
      return st == kIoError && !connection_.Broken() ? kNotKeyedFile : st;
    }
    prepared = PreparedFile{file_, definition_, false, false};
  }
  changesPrepared_ = prepared->changes;
  tokens_ = prepared->tokens;
  int column = sql::kDataColumn + 1;
  for (const KeyDefinition& k : definition_.keys) orderColumn_.push_back(k.duplicates ? column++ : -1);
  statementParameters_ = StatementParameters(file_, definition_, tokens_);
  return kOk;
}

int PgKeyedFile::PrepareToChange() {
  if (changesPrepared_) return kOk;
  // A file made before the history gains its table with its first change;
  // a role that may not make it reads the file but changes nothing. A
  // history made before tokens gains them where the role may add them;
  // where it may not, the changes go without (and a lost answer is then
  // reported, not resolved).
  bool history = false, tokens = false;
  if (int st = EnsureHistoryTable(connection_, file_, history, tokens); st != kOk) return st;
  if (!history) return kAccessDenied;
  const int st = PrepareChangeStatements(connection_, file_, definition_, tokens, changeAttempts_++ > 0);
  if (st != kOk) {
    // Some may be prepared: the session's next file prepares all anew.
    session_->prepared.reset();
    return st == kIoError && !connection_.Broken() ? kNotKeyedFile : st;
  }
  session_->prepared = PreparedFile{file_, definition_, true, tokens};
  changesPrepared_ = true;
  if (tokens != tokens_) statementParameters_ = StatementParameters(file_, definition_, tokens);
  tokens_ = tokens;
  return kOk;
}

namespace {

struct AppendTo {
  Parameters& parameters;
  void Bytes(int, std::string_view bytes) { parameters.Bytes(bytes); }
  void Text(int, std::string_view text) { parameters.Bytes(text); }
  void Int64(int, std::int64_t value) { parameters.Int64(value); }
  void Flag(int, bool value) { parameters.Bool(value); }
};

}  // namespace

const Parameters& PgKeyedFile::Bind(const std::string& statement, sql::Values values) {
  values.definition = &definition_;
  values.author = &author_;
  values.token = change_.token;
  parameters_.Clear();
  AppendTo sink{parameters_};
  if (auto it = statementParameters_.find(statement); it != statementParameters_.end())
    sql::BindValues(it->second, values, sink);
  return parameters_;
}

int PgKeyedFile::CountRecordsOnce(std::int64_t& count) {
  Result result;
  if (int st = connection_.Prepared(kCountName, Bind(kCountName, {}), result); st != kOk) return st;
  if (result.Rows() != 1) return kNotKeyedFile;
  count = result.Int64(0, 0);
  return kOk;
}

int PgKeyedFile::ReadRecord(const Result& result, int row, StoredRecord& out) const {
  const std::string_view data = result.Bytes(row, sql::kDataColumn);
  if (data.size() != static_cast<std::size_t>(definition_.recordLength)) return kNotKeyedFile;
  out.id = result.Int64(row, sql::kIdColumn);
  out.version = result.Int64(row, sql::kVersionColumn);
  out.data.assign(data);
  out.order.resize(orderColumn_.size());
  for (std::size_t i = 0; i < orderColumn_.size(); ++i)
    out.order[i] = orderColumn_[i] < 0 ? 0 : result.Int64(row, orderColumn_[i]);
  return kOk;
}

void PgKeyedFile::EndRead() noexcept {
  inReads_ = false;
  const ReadAhead& a = ahead_;
  scanEnd_.known = !a.rows.empty() && a.last < a.rows.size();
  if (scanEnd_.known) {
    const StoredRecord& at = a.rows[a.last];
    scanEnd_.key = a.key;
    scanEnd_.way = a.grew;
    scanEnd_.value.assign(KeyValue(definition_, a.key, at.data));
    scanEnd_.order = at.order[static_cast<std::size_t>(a.key)];
    scanEnd_.asked = a.asked;
  }
  DropReadAhead();
}

std::size_t PgKeyedFile::MostAhead() const {
  return std::max<std::size_t>(
      2, std::min(kMostAheadRows, kMostAheadBytes / static_cast<std::size_t>(definition_.recordLength)));
}

int PgKeyedFile::FindOnce(int key, Seek how, std::string_view value, std::int64_t order, StoredRecord& out) {
  if (inReads_ && (how == Seek::kAfter || how == Seek::kBefore)) return FindAhead(key, how, value, order, out);
  if (inReads_ && (how == Seek::kFirst || how == Seek::kLast)) return FindStart(key, how, out);
  // A record looked up by its key starts afresh: what follows it is read
  // from the server. (A page read with it would cost a seek several times
  // what the record alone does.) Outside any reads, every record is read
  // on its own: nothing would serve the rest of a page.
  DropReadAhead();
  const std::string name = SeekName(key, how);
  Result result;
  if (int st = connection_.Prepared(name.c_str(), Bind(name, {.keyValue = value, .order = order}), result); st != kOk)
    return st;
  if (result.Rows() == 0) return how == Seek::kEqual ? kKeyNotFound : kEndOfFile;
  return ReadRecord(result, 0, out);
}

std::size_t PgKeyedFile::FindRow(int key, std::string_view value, std::int64_t order) const {
  const ReadAhead& a = ahead_;
  const std::size_t k = static_cast<std::size_t>(key);
  const auto at = [&](std::size_t i) {
    return KeyValue(definition_, key, a.rows[i].data) == value && a.rows[i].order[k] == order;
  };
  // A scan asks from the row it was served last, or one beside it.
  for (std::size_t i : {a.last, a.last + 1, a.last - 1})
    if (i < a.rows.size() && at(i)) return i;
  // Else the rows are in key order: keys compare as unsigned bytes, as
  // string_view compares them, then by insertion sequence.
  std::size_t low = 0, high = a.rows.size();
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    const std::string_view v = KeyValue(definition_, key, a.rows[mid].data);
    const int c = v.compare(value);
    if (c < 0 || (c == 0 && a.rows[mid].order[k] < order)) low = mid + 1;
    else high = mid;
  }
  return low < a.rows.size() && at(low) ? low : std::string::npos;
}

int PgKeyedFile::ReadPage(int key, Seek how, std::string_view value, std::int64_t order, std::size_t asked,
                          std::vector<StoredRecord>& page) {
  const std::string name = PageName(key, how);
  const sql::Values values{.keyValue = value, .order = order, .rows = static_cast<std::int64_t>(asked)};
  Result result;
  if (int st = connection_.Prepared(name.c_str(), Bind(name, values), result); st != kOk) return st;
  page.resize(static_cast<std::size_t>(result.Rows()));
  for (int row = 0; row < result.Rows(); ++row)
    if (int st = ReadRecord(result, row, page[static_cast<std::size_t>(row)]); st != kOk) return st;
  return kOk;
}

int PgKeyedFile::FindStart(int key, Seek how, StoredRecord& out) {
  // A list starts here: its first page is read with the record.
  ReadAhead& a = ahead_;
  a.rows.clear();
  const std::size_t asked = std::min(kFirstAheadRows, MostAhead());
  const std::string name = PageName(key, how);
  Result result;
  if (int st = connection_.Prepared(name.c_str(), Bind(name, {.rows = static_cast<std::int64_t>(asked)}), result);
      st != kOk)
    return st;
  const int rows = result.Rows();
  if (rows == 0) return kEndOfFile;
  // Held in ascending order, whichever way the seek read.
  const bool descending = how == Seek::kLast;
  a.rows.resize(static_cast<std::size_t>(rows));
  for (int row = 0; row < rows; ++row) {
    const std::size_t at = static_cast<std::size_t>(descending ? rows - 1 - row : row);
    if (int st = ReadRecord(result, row, a.rows[at]); st != kOk) {
      a.rows.clear();
      return st;
    }
  }
  a.key = key;
  a.grew = descending ? Seek::kBefore : Seek::kAfter;
  a.asked = asked;
  a.last = descending ? a.rows.size() - 1 : 0;
  out = a.rows[a.last];
  return kOk;
}

int PgKeyedFile::FindAhead(int key, Seek how, std::string_view value, std::int64_t order, StoredRecord& out) {
  ReadAhead& a = ahead_;
  const bool forward = how == Seek::kAfter;
  if (a.key != key) a.rows.clear();
  // The first page of these reads, on from where the last reads' scan
  // ended: as big as that scan's next page would have been.
  const bool scanGoesOn = a.rows.empty() && scanEnd_.known && scanEnd_.key == key && scanEnd_.way == how &&
                          scanEnd_.value == value && scanEnd_.order == order;
  if (a.rows.empty()) {
    a.grew = how;
    a.asked = scanGoesOn ? scanEnd_.asked : 0;
  }
  scanEnd_.known = false;
  a.key = key;
  std::size_t i = FindRow(key, value, order);
  const bool found = i != std::string::npos;
  if (found && (forward ? i + 1 < a.rows.size() : i > 0)) {
    a.last = forward ? i + 1 : i - 1;
    out = a.rows[a.last];
    return kOk;
  }
  // A new page, from the place on: joined to the rows when they end at the
  // place, and then twice as big as the last one read the same way, up to a
  // bound on what is held; a list's first page is small.
  const std::size_t most = MostAhead();
  const bool goesOn = (found && a.grew == how) || scanGoesOn;
  const std::size_t asked = goesOn ? std::min(a.asked * 2, most) : std::min(kFirstAheadRows, most);
  std::vector<StoredRecord> page;
  if (int st = ReadPage(key, how, value, order, asked, page); st != kOk) {
    a.rows.clear();
    return st;
  }
  const std::size_t k = static_cast<std::size_t>(key);
  // The place's own record leads the page when it is still there.
  const bool anchored = !page.empty() && KeyValue(definition_, key, page[0].data) == value && page[0].order[k] == order;
  if (!found) {
    a.rows.clear();
    if (anchored) {
      a.rows.push_back(std::move(page[0]));
      i = 0;
    }
  }
  a.grew = how;
  a.asked = asked;
  const std::size_t skip = anchored ? 1 : 0;
  if (page.size() <= skip) return kEndOfFile;
  for (std::size_t r = skip; r < page.size(); ++r) {
    if (forward) a.rows.push_back(std::move(page[r]));
    else a.rows.push_front(std::move(page[r]));
  }
  // What lies far behind the scan goes first when too much is held.
  while (a.rows.size() > 2 * most) {
    if (forward) a.rows.pop_front();
    else a.rows.pop_back();
  }
  if (forward) {
    a.last = a.rows.size() - (page.size() - skip);
  } else {
    a.last = page.size() - skip - 1;
  }
  out = a.rows[a.last];
  return kOk;
}

int PgKeyedFile::ExistsOnce(int key, std::string_view value) {
  const std::string name = ExistsName(key);
  Result result;
  if (int st = connection_.Prepared(name.c_str(), Bind(name, {.keyValue = value}), result); st != kOk) return st;
  return result.Rows() > 0 ? kOk : kKeyNotFound;
}

int PgKeyedFile::SendChange(const char* statement, const sql::Values& values, Result& result) {
  // From here the change may commit without this station hearing of it.
  change_.sent = true;
  change_.carriesToken = tokens_;
  return connection_.Prepared(statement, Bind(statement, values), result);
}

int PgKeyedFile::InsertOnce(std::string_view data, StoredRecord& out) {
  DropReadAhead();
  if (int st = PrepareToChange(); st != kOk) return st;
  Result result;
  if (int st = SendChange(kInsertName, {.data = data}, result); st != kOk) return st;
  if (result.Rows() != 1) return kNotKeyedFile;  // no keyed_file row to count in
  const std::int64_t id = result.Int64(0, 0);
  sql::DeliverInserted(definition_, id, data, out);
  return kOk;
}

int PgKeyedFile::UpdateOnce(const StoredRecord& current, std::string_view data, StoredRecord& out) {
  DropReadAhead();
  if (int st = PrepareToChange(); st != kOk) return st;
  // A duplicates key whose value changes takes a new sequence. The
  // comparison is with the record as read, which the version check proves
  // to be the stored one.
  const std::vector<bool> takes = sql::TakesSequence(definition_, current.data, data);
  const sql::Values values{.data = data, .dataAsRead = current.data, .id = current.id, .version = current.version,
                           .takesSequence = &takes};
  Result result;
  if (int st = SendChange(kUpdateName, values, result); st != kOk) return st;
  if (result.Rows() == 0) return kChangedByOther;
  out.id = current.id;
  out.version = result.Int64(0, 0);
  out.data.assign(data);
  out.order.resize(definition_.keys.size());
  int column = 1;
  for (std::size_t i = 0; i < definition_.keys.size(); ++i)
    out.order[i] = definition_.keys[i].duplicates ? result.Int64(0, column++) : 0;
  return kOk;
}

int PgKeyedFile::DeleteOnce(const StoredRecord& current) {
  DropReadAhead();
  if (int st = PrepareToChange(); st != kOk) return st;
  Result result;
  if (int st = SendChange(kDeleteName, {.dataAsRead = current.data, .id = current.id, .version = current.version},
                          result);
      st != kOk)
    return st;
  return result.Rows() == 0 ? kChangedByOther : kOk;
}

int PgKeyedFile::BeginBulk(bool streamed, std::int64_t& lastSequence) {
  DropReadAhead();
  if (int st = PrepareToChange(); st != kOk) return st;
  if (int st = connection_.Script("BEGIN"); st != kOk) return st;
  bulk_ = true;
  bulkFailed_ = false;
  // The keyed file's row stays locked to the end of the load, so that no
  // other station's insert takes a sequence the load hands out.
  Result result;
  parameters_.Clear();
  if (int st = connection_.Prepared(kLockForBulkName, parameters_, result); st != kOk) {
    AbandonBulk();
    return st;
  }
  if (result.Rows() != 1) {
    AbandonBulk();
    return kNotKeyedFile;
  }
  lastSequence = result.Int64(0, 0);
  streamed_ = streamed;
  streamFrom_ = lastSequence;
  rows_.clear();
  return kOk;
}

int PgKeyedFile::StreamInsert(std::int64_t id, std::string_view data) {
  if (!connection_.Copying()) {
    // The copy and the entries after it take as long as the load is big:
    // the server's bound on a statement does not hold for them, the
    // client's on each exchange still does.
    int st = connection_.Script("SET LOCAL statement_timeout = 0");
    if (st == kOk) st = connection_.CopyIn(CopyRecordsSql(file_, definition_));
    if (st != kOk) {
      bulkFailed_ = true;
      return st;
    }
    rows_.assign(kCopyHeader, sizeof kCopyHeader);
  }
  AppendCopyRow(definition_, id, data, rows_);
  if (rows_.size() < kCopyPiece) return kOk;
  const int st = connection_.CopyData(rows_);
  rows_.clear();
  if (st != kOk) bulkFailed_ = true;
  return st;
}

int PgKeyedFile::CommitStream(std::int64_t lastSequence) {
  if (connection_.Copying()) {
    rows_.append(kCopyTrailer, sizeof kCopyTrailer);
    int st = connection_.CopyData(rows_);
    rows_.clear();
    if (st == kOk) st = connection_.CopyEnd();
    if (st != kOk) return st;
  }
  // The entries in batches, so that no statement waits long for its answer.
  const sql::Statement load = LoadHistorySql(file_);
  constexpr std::int64_t kBatch = 100000;
  for (std::int64_t from = streamFrom_; from < lastSequence; from += kBatch) {
    Parameters parameters;
    AppendTo sink{parameters};
    const sql::Values batch{.fromId = from, .toId = std::min(from + kBatch, lastSequence), .author = &author_};
    sql::BindValues(load.parameters, batch, sink);
    Result ignored;
    if (int st = connection_.Query(load.text, parameters, ignored); st != kOk) return st;
  }
  return kOk;
}

int PgKeyedFile::BulkInsert(std::int64_t id, std::string_view data) {
  if (bulkFailed_) return kIoError;
  if (streamed_) return StreamInsert(id, data);
  Result result;
  if (int st = connection_.Prepared(kBulkInsertName, Bind(kBulkInsertName, {.data = data, .id = id}),
                                    result);
      st != kOk) {
    // The server has given up the transaction; only a rollback is left.
    bulkFailed_ = true;
    return st;
  }
  return kOk;
}

int PgKeyedFile::CommitBulk(std::int64_t count, std::int64_t lastSequence) {
  if (bulkFailed_) {
    AbandonBulk();
    return kIoError;
  }
  int st = streamed_ ? CommitStream(lastSequence) : kOk;
  Result result;
  if (st == kOk)
    st = connection_.Prepared(kBulkCountName,
                              Bind(kBulkCountName, {.count = count, .lastSequence = lastSequence}), result);
  if (st == kOk) st = connection_.Script("COMMIT");
  if (st != kOk) {
    AbandonBulk();
    return st;
  }
  bulk_ = streamed_ = false;
  return kOk;
}

void PgKeyedFile::AbandonBulk() noexcept {
  if (!bulk_) return;
  bulk_ = streamed_ = false;
  rows_.clear();
  rows_.shrink_to_fit();
  if (connection_.Copying()) connection_.CopyEnd(true);
  if (!connection_.Broken()) connection_.Script("ROLLBACK");
}

int PgKeyedFile::ReadHistory(const HistoryQuery& query, const std::function<void(const HistoryEntry&)>& each) {
  bool history = false;
  if (int st = HasHistoryTable(connection_, file_, history); st != kOk || !history) return st;
  const sql::Statement select = sql::HistoryBatchStatement(sql::kPostgresDialect, Schema(file_) + ".", query.key.has_value());
  sql::Values values{.historyKey = query.key ? std::string_view(*query.key) : std::string_view(),
                     .rows = kHistoryBatch, .since = query.since};
  Parameters parameters;
  const auto fetch = [&](std::int64_t after, std::vector<HistoryEntry>& batch) -> int {
    values.afterSequence = after;
    parameters.Clear();
    AppendTo sink{parameters};
    sql::BindValues(select.parameters, values, sink);
    Result result;
    if (int st = connection_.Query(select.text, parameters, result); st != kOk) return st;
    for (int row = 0; row < result.Rows(); ++row) {
      const auto integer = [&](int c) { return result.Int64(row, c); };
      const auto bytes = [&](int c) { return std::string(result.Bytes(row, c)); };
      if (int st = EntryFromRow(integer, bytes, batch.emplace_back()); st != kOk) return st;
    }
    return kOk;
  };
  return ReadHistoryInBatches(fetch, each);
}

int PgKeyedFile::PruneHistory(std::int64_t before, std::int64_t& removed) {
  removed = 0;
  bool history = false;
  if (int st = HasHistoryTable(connection_, file_, history); st != kOk || !history) return st;
  const sql::Statement prune = sql::PruneHistoryStatement(sql::kPostgresDialect, Schema(file_) + ".");
  Parameters parameters;
  BindParameters(prune.parameters, {.time = before}, parameters);
  Result result;
  if (int st = connection_.Query(prune.text, parameters, result); st != kOk) return st;
  // The server's count of the rows deleted, rather than a row for each.
  removed = std::strtoll(PQcmdTuples(result.get()), nullptr, 10);
  return kOk;
}

}  // namespace rm::pg
