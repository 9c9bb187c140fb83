// The call path of a keyed file on a server: every call rides out a lost
// connection (the server restarted, a standby promoted in its place, this
// station's session ended while it sat at a prompt) within the name's wait
// bound, telling the program of the wait as it goes (pg_wait.h).
//
// What decides is whether the call may have reached the server. One that has
// sent nothing yet, on a connection already known to be gone, connects again
// and goes on: nothing of it happened. A read whose answer was lost is asked
// again on a new connection: it changed nothing. A change whose answer was
// lost is resolved by its token (pg_change.cpp); a load by sending it again
// (pg_bulk_load.cpp).
#include "platform/recordmanager/postgres/pg_keyed_file.h"

#include "platform/recordmanager/postgres/pg_refusal.h"
#include "platform/recordmanager/record_manager.h"

namespace rm::pg {

int PgKeyedFile::Call(CallStep step) {
  connection_.BeginCall(MonotonicMs(), wait_);
  int st = Ready();
  if (st == kOk) st = step();
  // Lost again on the server it reconnected to (a failover that moves on):
  // asked again while the call's bound lasts. Inside a load's transaction
  // nothing is asked again here: the transaction went with the connection.
  while (st == kIoError && !load_.open && connection_.Broken() && MonotonicMs() < connection_.CallDeadline()) {
    st = Resume();
    if (st == kOk) st = step();
  }
  connection_.EndCall();
  return st;
}

int PgKeyedFile::Ready() {
  // StillThere reads what the server sent while the connection lay idle: a
  // server that shut down, crashed or ended this session has closed it.
  if (load_.open || connection_.StillThere()) return kOk;
  return Resume();
}

int PgKeyedFile::Resume() {
  ahead_.Drop();
  session_->prepared.reset();
  changesPrepared_ = false;
  // Trying while no server takes writes, up to the call's own bound. The
  // call had a connection: its words say that it ended, then why no other
  // was made.
  if (int st = connection_.Open(server_, connection_.CallDeadline()); st != kOk) {
    NoteFailure(std::string(kConnectionEnded) + " and no other was made in time: " + TakeFailure());
    return st;
  }
  const FileDefinition before = definition_;
  orderColumn_.clear();
  const int st = OpenFile();
  // A file replaced by another of a different layout is not the file this
  // station's positions are in: its calls fail with kIoError from here on.
  if (st == kOk && definition_ != before) {
    definition_ = before;
    connection_.Close();
    return kIoError;
  }
  return st;
}

}  // namespace rm::pg
