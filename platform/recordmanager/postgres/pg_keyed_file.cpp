// Opening a keyed file on a server, and its reads.
#include "platform/recordmanager/postgres/pg_keyed_file.h"

#include "platform/recordmanager/postgres/pg_schema.h"
#include "platform/recordmanager/keyed_file_sql.h"
#include "platform/recordmanager/postgres/pg_statements.h"
#include "platform/recordmanager/record_manager.h"

namespace rm::pg {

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
    // it lay idle), and a new one can lose it under the reads (a failover,
    // a server gone silent): the Open connects anew within its bound.
    if (st == kIoError && f->connection_.Broken() && (reused || MonotonicMs() < started + wait * 1000LL)) continue;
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
  // Only the reads are prepared here, so that a file opened to be read
  // passes a lock that plain reads pass; the changes come with the first
  // change. The same file and definition keep the session's statements
  // (the server plans them again on the tables now there); anything else
  // prepares its own.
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
  // An older file gains its history (and the token's column) here where
  // the role may add them; without a history nothing is changed, without
  // the token a lost answer is reported, not resolved.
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

const Parameters& PgKeyedFile::Bind(const std::string& statement, sql::Values values) {
  values.definition = &definition_;
  values.author = &author_;
  values.token = change_.token;
  parameters_.Clear();
  if (auto it = statementParameters_.find(statement); it != statementParameters_.end())
    BindParameters(it->second, values, parameters_);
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
  ahead_.EndReads();
}

int PgKeyedFile::FindOnce(int key, Seek how, std::string_view value, std::int64_t order, StoredRecord& out) {
  const ReadPage read = [this](int k, Seek h, std::string_view v, std::int64_t o, std::size_t asked,
                               std::vector<StoredRecord>& page) { return ReadRows(k, h, v, o, asked, page); };
  if (inReads_ && (how == Seek::kAfter || how == Seek::kBefore)) return ahead_.Next(key, how, value, order, read, out);
  if (inReads_ && (how == Seek::kFirst || how == Seek::kLast)) return ahead_.Start(key, how, read, out);
  // A record looked up by its key starts afresh: what follows it is read
  // from the server. (A page read with it would cost a seek several times
  // what the record alone does.) Outside any reads, every record is read
  // on its own: nothing would serve the rest of a page.
  ahead_.Drop();
  const std::string name = SeekName(key, how);
  Result result;
  if (int st = connection_.Prepared(name.c_str(), Bind(name, {.keyValue = value, .order = order}), result); st != kOk)
    return st;
  if (result.Rows() == 0) return how == Seek::kEqual ? kKeyNotFound : kEndOfFile;
  return ReadRecord(result, 0, out);
}

int PgKeyedFile::ReadRows(int key, Seek how, std::string_view value, std::int64_t order, std::size_t asked,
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

int PgKeyedFile::ExistsOnce(int key, std::string_view value) {
  const std::string name = ExistsName(key);
  Result result;
  if (int st = connection_.Prepared(name.c_str(), Bind(name, {.keyValue = value}), result); st != kOk) return st;
  return result.Rows() > 0 ? kOk : kKeyNotFound;
}

int PgKeyedFile::CountRecords(std::int64_t& count) {
  return Call([&] { return CountRecordsOnce(count); });
}

// A Get Next or Get Previous asked again starts from the place the caller
// holds (the key value and the record's sequence), not from rows read ahead
// on the old connection: the record it finds is the one it would have found
// on the same server.
int PgKeyedFile::Find(int key, Seek how, std::string_view value, std::int64_t order, StoredRecord& out) {
  return Call([&] { return FindOnce(key, how, value, order, out); });
}

int PgKeyedFile::Exists(int key, std::string_view value) {
  return Call([&] { return ExistsOnce(key, value); });
}

}  // namespace rm::pg
