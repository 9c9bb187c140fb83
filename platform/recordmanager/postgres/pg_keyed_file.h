// A keyed file on a PostgreSQL server: one session (a connection and its
// prepared statements, kept across Close and Open, pg_session.h; the reads
// prepared at open, the changes at the first change), and one statement (one
// round trip, one transaction) for each operation of the call.
#pragma once

#include <deque>
#include <map>
#include <string_view>
#include <memory>
#include <vector>
#include <string>

#include "platform/recordmanager/backend.h"
#include "platform/recordmanager/keyed_file_sql.h"
#include "platform/recordmanager/postgres/pg_connection.h"
#include "platform/recordmanager/postgres/pg_name.h"
#include "platform/recordmanager/postgres/pg_session.h"

namespace rm::pg {

class PgKeyedFile final : public StoreFile {
 public:
  // Connects and opens the keyed file the name points at, reading and
  // checking its definition before anything could write to it.
  // Its changes are signed with `author`; its session comes from `pool`
  // (the store's) and goes back there when the file closes.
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
  int CountRecords(std::int64_t& count) override;
  int Find(int key, Seek how, std::string_view value, std::int64_t order, StoredRecord& out) override;
  int Exists(int key, std::string_view value) override;
  // One key's reads, or one batch of a scan: what is read ahead for them is
  // served only between these, so that each key starts from what the
  // server holds.
  void BeginRead() noexcept override { inReads_ = true; }
  void EndRead() noexcept override;
  // A change is one prepared statement: one round trip, its own transaction.
  int Insert(std::string_view data, StoredRecord& out) override;
  int Update(const StoredRecord& current, std::string_view data, StoredRecord& out) override;
  int Delete(const StoredRecord& current) override;
  // A load is a transaction that holds the keyed file's row from its first
  // insert to its commit; a copy's rows go by COPY, their entries after them.
  int BeginBulk(bool streamed, std::int64_t& lastSequence) override;
  int BulkInsert(std::int64_t id, std::string_view data) override;
  int CommitBulk(std::int64_t count, std::int64_t lastSequence) override;
  void AbandonBulk() noexcept override;
  // The history by plain queries, in batches.
  int ReadHistory(const HistoryQuery& query, const std::function<void(const HistoryEntry&)>& each) override;
  int PruneHistory(std::int64_t before, std::int64_t& removed) override;

 private:
  PgKeyedFile(const ChangeAuthor& author, const ServerName& name, std::shared_ptr<SessionPool> pool,
              std::unique_ptr<Session> session)
      : author_(author), server_(name.connection), pool_(std::move(pool)), file_(name.file),
        wait_(WaitBoundSeconds(name.connection, name.waitSeconds)), session_(std::move(session)),
        connection_(session_->connection) {}
  // Reads the definition as the file now stands, and prepares its reads
  // unless the session has them already.
  int OpenFile();
  // Each call of the file, bounded as a whole (pg_keyed_file_calls.cpp): a
  // connection found lost before the call sends anything is made again; a
  // read whose answer was lost is asked again on a new connection.
  template <class Operation>
  int Call(bool read, Operation&& operation);
  // A change of the file, as Call, with a token of its own: when its answer
  // is lost it is resolved on whichever server now takes writes. Found
  // committed, `committed` gives the record as the change stored it (from
  // the sequence the change took) and the call answers 0; not found, it is
  // sent once more under the same checks. 2 only when the outcome cannot be
  // learned within the call's bound.
  template <class Operation, class Committed>
  int Change(Operation&& operation, Committed&& committed);
  // Whether the change that carries change_.token committed on the server
  // now connected: kOk with the sequence it took (0 for none), kKeyNotFound
  // when it did not, else the status that kept it from being learned.
  int FindChange(std::int64_t& sequence);
  // Before a call sends anything: connects again when the connection is
  // known to be gone, unless a load's transaction is open on it.
  int Ready();
  // Connects again to whichever server now takes writes, within the call's
  // bounds, and opens the file there as it was: the same definition, its
  // reads prepared anew, nothing read ahead.
  int Resume();
  int CountRecordsOnce(std::int64_t& count);
  int FindOnce(int key, Seek how, std::string_view value, std::int64_t order, StoredRecord& out);
  int ExistsOnce(int key, std::string_view value);
  int InsertOnce(std::string_view data, StoredRecord& out);
  int UpdateOnce(const StoredRecord& current, std::string_view data, StoredRecord& out);
  int DeleteOnce(const StoredRecord& current);
  // Sends a change's statement, noting that from here it may commit unheard.
  int SendChange(const char* statement, const sql::Values& values, Result& result);
  int ReadRecord(const Result& result, int row, StoredRecord& out) const;
  // Get Next and Get Previous within reads: served from the rows read ahead
  // when the place is the one last served from them, else from a new page.
  int FindAhead(int key, Seek how, std::string_view value, std::int64_t order, StoredRecord& out);
  // Get First and Get Last within reads: the record, and the rows beside it
  // read ahead with it, a list's first page.
  int FindStart(int key, Seek how, StoredRecord& out);
  // This station's own change shows at once: nothing read ahead is served.
  void DropReadAhead() noexcept { ahead_.rows.clear(); }
  int StreamInsert(std::int64_t id, std::string_view data);
  int CommitStream(std::int64_t lastSequence);
  // Before a station's first change: the history table (made where it is
  // missing) and the change statements. kAccessDenied when the file has no
  // history to write the change into and the role may not make it.
  int PrepareToChange();
  // Adds the author to the parameters of a change.
  // parameters_ filled with `values` (the author and definition added) in
  // the order of the prepared statement's parameters.
  const Parameters& Bind(const std::string& statement, sql::Values values);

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
  // Rows read ahead: consecutive records in the order of one key, each page
  // by one statement, joined up as a scan goes on either way, so that a
  // list moving back and forth reads each stretch once. They live between
  // BeginRead and EndRead only: the next key's reads (or a call outside any)
  // start from what the server holds, so that another station's change
  // committed before the key shows; an update or delete of one of them
  // still checks the record as read on the server.
  struct ReadAhead {
    int key = -1;
    std::deque<StoredRecord> rows;  // ascending
    std::size_t last = 0;           // the row served last
    Seek grew = Seek::kAfter;       // the way the last page was read
    std::size_t asked = 0;          // and the rows it asked for
  } ahead_;
  // Where the last reads' scan stood when they ended, and how big its last
  // page was: a batch that goes on from there (rmutil's scans, a batch at a
  // time) asks for a page as big as the next one would have been. Only a
  // size is kept, never a row.
  struct ScanEnd {
    bool known = false;
    int key = -1;
    Seek way = Seek::kAfter;
    std::string value;
    std::int64_t order = 0;
    std::size_t asked = 0;
  } scanEnd_;
  bool inReads_ = false;
  // The most rows read ahead at once for this file's record length.
  std::size_t MostAhead() const;
  // The row of ahead_ at the place (value, order) of `key`; npos when none is.
  std::size_t FindRow(int key, std::string_view value, std::int64_t order) const;
  int ReadPage(int key, Seek how, std::string_view value, std::int64_t order, std::size_t asked,
               std::vector<StoredRecord>& page);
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
  bool bulk_ = false;
  bool bulkFailed_ = false;
  // A streamed load: its first id less one, and the rows not yet sent.
  bool streamed_ = false;
  std::int64_t streamFrom_ = 0;
  std::string rows_;
};

}  // namespace rm::pg
