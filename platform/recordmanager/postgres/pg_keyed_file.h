// A keyed file on a PostgreSQL server: one session (a connection and its
// prepared statements, kept across Close and Open, pg_session.h; the reads
// prepared at open, the changes at the first change), and one statement (one
// round trip, one transaction) for each operation of the call. Its parts:
// the call path (pg_call_path.cpp), the reads (here, with pg_read_ahead.h),
// the changes and their resolution (pg_change.cpp), the load
// (pg_bulk_load.cpp) and the history (pg_history.cpp).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/recordmanager/backend.h"
#include "platform/recordmanager/keyed_file_sql.h"
#include "platform/recordmanager/postgres/pg_connection.h"
#include "platform/recordmanager/postgres/pg_load_spool.h"
#include "platform/recordmanager/postgres/pg_name.h"
#include "platform/recordmanager/postgres/pg_read_ahead.h"
#include "platform/recordmanager/postgres/pg_session.h"

namespace rm::pg {


// One step of a call, borrowed for the call's length; it returns a status.
class CallStep {
 public:
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, CallStep>)
  CallStep(F&& step) noexcept  // NOLINT(google-explicit-constructor): a lambda stands for it
      : object_(const_cast<void*>(static_cast<const void*>(&step))),
        run_([](void* o) -> int { return (*static_cast<std::remove_reference_t<F>*>(o))(); }) {}
  int operator()() const { return run_(object_); }

 private:
  void* object_;
  int (*run_)(void*);
};

class PgKeyedFile final : public StoreFile {
 public:
  // Connects and opens the keyed file the name points at, reading and
  // checking its definition before anything could write to it; its changes
  // are signed with `author`. All within the name's wait bound. Its session
  // comes from `pool` (the store's) and goes back there when the file closes.
  static int Open(const ServerName& name, const ChangeAuthor& author, std::shared_ptr<SessionPool> pool,
                  std::unique_ptr<PgKeyedFile>& file);
  // Ends a load still in progress, then hands the session back.
  ~PgKeyedFile() override;
  PgKeyedFile(const PgKeyedFile&) = delete;
  PgKeyedFile& operator=(const PgKeyedFile&) = delete;

  // False once the connection failed or the server is known to have let it
  // go: the file must be opened anew.
  bool Usable() noexcept override { return connection_.StillThere(); }

  const FileDefinition& Definition() const noexcept override { return definition_; }
  int PageSize() const noexcept override { return pageSize_; }
  // Each read is one call: a lost answer is asked again on a new connection.
  int CountRecords(std::int64_t& count) override;
  int Find(int key, Seek how, std::string_view value, std::int64_t order, StoredRecord& out) override;
  int Exists(int key, std::string_view value) override;
  // One key's reads, or one batch of a scan: rows read ahead are served
  // only between these.
  void BeginRead() noexcept override { inReads_ = true; }
  void EndRead() noexcept override;
  // A change is one prepared statement, its own transaction; a lost answer
  // is resolved by the change's token (pg_change.cpp).
  int Insert(std::string_view data, StoredRecord& out) override;
  int Update(const StoredRecord& current, std::string_view data, StoredRecord& out) override;
  int Delete(const StoredRecord& current) override;
  // A load is one transaction that holds the keyed file's row from its
  // start to its commit; a copy's rows go by COPY, their entries after them.
  // A load that loses its connection is sent again whole (pg_bulk_load.cpp).
  int BeginBulk(bool streamed, std::int64_t& lastSequence) override;
  int BulkInsert(std::int64_t id, std::string_view data) override;
  int CommitBulk(std::int64_t count, std::int64_t lastSequence) override;
  void AbandonBulk() noexcept override;
  // The history in batches, each batch a call: a listing that loses its
  // connection goes on after the last entry it handed out.
  int ReadHistory(const HistoryQuery& query, const std::function<void(const HistoryEntry&)>& each) override;
  int PruneHistory(std::int64_t before, std::int64_t& removed) override;

 private:
  PgKeyedFile(const ChangeAuthor& author, const ServerName& name, std::shared_ptr<SessionPool> pool,
              std::unique_ptr<Session> session)
      : author_(author), server_(name.connection), pool_(std::move(pool)), file_(name.file),
        wait_(WaitBoundSeconds(name.connection, name.waitSeconds)), session_(std::move(session)),
        connection_(session_->connection) {}

  // --- opening (pg_keyed_file.cpp) ---
  // Reads the definition as the file now stands, and prepares its reads
  // unless the session has them already.
  int OpenFile();
  // Before a station's first change: the history table (made where it is
  // missing) and the change statements. kAccessDenied when the file has no
  // history to write the change into and the role may not make it.
  int PrepareToChange();
  // The parameters of prepared `statement` from `values`, with the author,
  // the definition and the change's token added.
  const Parameters& Bind(const std::string& statement, sql::Values values);
  int ReadRecord(const Result& result, int row, StoredRecord& out) const;
  int CountRecordsOnce(std::int64_t& count);
  int FindOnce(int key, Seek how, std::string_view value, std::int64_t order, StoredRecord& out);
  int ExistsOnce(int key, std::string_view value);
  // A page of rows for the read-ahead (ReadPage in pg_read_ahead.h).
  int ReadRows(int key, Seek how, std::string_view value, std::int64_t order, std::size_t asked,
               std::vector<StoredRecord>& page);

  // --- the call path (pg_call_path.cpp) ---
  // Runs `step` as one call bounded by the name's wait from now: a
  // connection found lost before it sends anything is made again; a step
  // whose answer was lost is run again on a new connection, except inside
  // a load's transaction. A read's only path; a change's is Resolve.
  int Call(CallStep step);
  // Before a call sends anything: connects again when the connection is
  // known to be gone, unless a load's transaction is open on it.
  int Ready();
  // Connects again to whichever server now takes writes, within the call's
  // bound, and opens the file there as it was: the same definition, its
  // reads prepared anew, nothing read ahead.
  int Resume();

  // --- a change and its resolution (pg_change.cpp) ---
  // Sends a change with a new token and, when its answer is lost, learns
  // its outcome on whichever server now takes writes (kResolution there).
  // Found committed, `committed` gets the sequence the change took and the
  // call succeeds. Fails with kIoError only when the outcome cannot be
  // learned within the call's bound.
  int Resolve(CallStep send, const std::function<void(std::int64_t)>& committed);
  // Whether the change that carries change_.token committed on the server
  // now connected: kOk with the sequence it took (0 for none), kKeyNotFound
  // when it did not, else the status that kept it from being learned.
  int FindChange(std::int64_t& sequence);
  // Sends a change's statement, noting that from here it may commit unheard.
  int SendChange(const char* statement, const sql::Values& values, Result& result);
  int InsertOnce(std::string_view data, StoredRecord& out);
  int UpdateOnce(const StoredRecord& current, std::string_view data, StoredRecord& out);
  int DeleteOnce(const StoredRecord& current);

  // --- the load (pg_bulk_load.cpp) ---
  // Opens the load's transaction on the connection: the keyed file's row
  // locked, its last sequence in load_.serverLast.
  int StartLoad();
  // Sends one record of the load, its id moved by load_.shift.
  int SendRecord(std::int64_t id, std::string_view data);
  int StreamRecord(std::int64_t id, std::string_view data);
  // Sends the whole load again on a new connection, in a new transaction:
  // nothing of it had committed. Fails when no server takes it within the
  // name's wait bound, or refuses it.
  int ResendLoad();
  // What is left of the load after its records: the rest of a COPY, the
  // entries, the count, the token.
  int FinishLoad(std::int64_t count, std::int64_t lastSequence);
  // The load's COMMIT, from which on it may commit unheard.
  int CommitLoad();
  int FinishStream(std::int64_t lastSequence);
  // Ends the load's transaction without committing, where the connection
  // still stands.
  void RollBackLoad() noexcept;

  ChangeAuthor author_;
  std::string server_;  // the connection string the session is kept under
  std::shared_ptr<SessionPool> pool_;  // the store's, where the session goes back
  std::string file_;
  int wait_;  // seconds a call keeps trying while no server takes writes
  std::unique_ptr<Session> session_;
  Connection& connection_;
  FileDefinition definition_;
  int pageSize_ = 0;
  std::vector<int> orderColumn_;  // per key: column of s<n> in a record query, -1 for a unique key
  Parameters parameters_;
  std::map<std::string, std::vector<sql::Parameter>> statementParameters_;  // by statement name
  ReadAhead ahead_{definition_};
  bool inReads_ = false;
  bool changesPrepared_ = false;  // the history table is there, the changes prepared
  bool tokens_ = false;           // the changes prepared (or to be) carry a token
  // The change of the call in progress: its token, whether its statement
  // went out, and whether it carried the token when it did.
  struct PendingChange {
    std::string token;
    bool sent = false;
    bool carriesToken = false;
  } change_;
  int changeAttempts_ = 0;
  struct Load {
    bool open = false;       // its transaction is open on the connection
    bool failed = false;     // the server refused part of it: only abandoning is left
    bool streamed = false;   // its records go by COPY
    std::int64_t base = 0;   // the last sequence the caller numbers its records from
    std::int64_t serverLast = 0;   // the last sequence on the server when this transaction began
    std::int64_t historyLast = 0;  // the history's last entry then
    std::string rows;        // COPY rows not yet sent
    LoadSpool spool;         // every record so far, to send the load again
    // The caller's ids are moved by this when the load was sent again on a
    // server whose last sequence had moved on.
    std::int64_t Shift() const noexcept { return serverLast - base; }
  } load_;
};

}  // namespace rm::pg
