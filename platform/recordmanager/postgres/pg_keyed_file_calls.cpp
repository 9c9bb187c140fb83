// The calls of a keyed file on a server, each on either side of a lost
// connection: the server restarted, a standby promoted in its place, or this
// station's session ended while it sat at a prompt.
//
// What decides is whether the call may have reached the server. One that has
// sent nothing yet, on a connection already known to be gone, connects again
// and goes on: nothing of it happened. A change whose answer was lost answers
// 2: it may or may not have been committed, and only the operator, looking at
// the record, can tell. A read whose answer was lost is asked again on a new
// connection: it changed nothing. Inside a load's transaction nothing
// connects again: the transaction is gone with the connection, and its
// calls answer 2 until the load is abandoned.
#include "platform/recordmanager/postgres/pg_keyed_file.h"

#include "platform/recordmanager/record_manager.h"

namespace rm::pg {

template <class Operation>
int PgKeyedFile::Call(bool read, Operation&& operation) {
  connection_.BeginCall(MonotonicMs(), wait_);
  int st = Ready();
  if (st == kOk) st = operation();
  if (st == kIoError && read && !bulk_ && connection_.Broken()) {
    st = Resume();
    if (st == kOk) st = operation();
  }
  connection_.EndCall();
  return st;
}

int PgKeyedFile::Ready() {
  // StillThere reads what the server sent while the connection lay idle: a
  // server that shut down, crashed or ended this session has closed it.
  if (bulk_ || connection_.StillThere()) return kOk;
  return Resume();
}

int PgKeyedFile::Resume() {
  DropReadAhead();
  session_->prepared.reset();
  changesPrepared_ = false;
  // Trying while no server takes writes, up to the call's own bound.
  if (int st = connection_.Open(server_, connection_.CallDeadline()); st != kOk) return st;
  const FileDefinition before = definition_;
  orderColumn_.clear();
  const int st = OpenFile();
  // A file replaced by another of a different layout is not the file this
  // station's positions are in: its calls answer 2 from here on.
  if (st == kOk && definition_ != before) {
    definition_ = before;
    connection_.Close();
    return kIoError;
  }
  return st;
}

int PgKeyedFile::CountRecords(std::int64_t& count) {
  return Call(true, [&] { return CountRecordsOnce(count); });
}

// A Get Next or Get Previous asked again starts from the place the caller
// holds (the key value and the record's sequence), not from rows read ahead
// on the old connection: the record it finds is the one it would have found
// on the same server.
int PgKeyedFile::Find(int key, Seek how, std::string_view value, std::int64_t order, StoredRecord& out) {
  return Call(true, [&] { return FindOnce(key, how, value, order, out); });
}

int PgKeyedFile::Exists(int key, std::string_view value) {
  return Call(true, [&] { return ExistsOnce(key, value); });
}

int PgKeyedFile::Insert(std::string_view data, StoredRecord& out) {
  return Call(false, [&] { return InsertOnce(data, out); });
}

int PgKeyedFile::Update(const StoredRecord& current, std::string_view data, StoredRecord& out) {
  return Call(false, [&] { return UpdateOnce(current, data, out); });
}

int PgKeyedFile::Delete(const StoredRecord& current) {
  return Call(false, [&] { return DeleteOnce(current); });
}

}  // namespace rm::pg
