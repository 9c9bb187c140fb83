// The calls of a keyed file on a server, each on either side of a lost
// connection: the server restarted, a standby promoted in its place, or this
// station's session ended while it sat at a prompt.
//
// What decides is whether the call may have reached the server. One that has
// sent nothing yet, on a connection already known to be gone, connects again
// and goes on: nothing of it happened. A read whose answer was lost is asked
// again on a new connection: it changed nothing. A change whose answer was
// lost is resolved by its token (Change). Inside a load's transaction nothing
// connects again: the transaction is gone with the connection, and its
// calls answer 2 until the load is abandoned.
#include <sys/random.h>

#include <cerrno>

#include "platform/recordmanager/postgres/pg_keyed_file.h"
#include "platform/recordmanager/postgres/pg_statements.h"
#include "platform/recordmanager/record_manager.h"

namespace rm::pg {
namespace {

// A change's token: random, so that no other change of any station, on any
// server of the pair, ever carries the same (the history's unique index
// holds them to that). Empty when the system has no randomness to give.
std::string NewToken() {
  std::string token(16, '\0');
  std::size_t got = 0;
  while (got < token.size()) {
    const ssize_t n = ::getrandom(token.data() + got, token.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return {};
    got += static_cast<std::size_t>(n);
  }
  return token;
}

}  // namespace

template <class Operation>
int PgKeyedFile::Call(bool read, Operation&& operation) {
  connection_.BeginCall(MonotonicMs(), wait_);
  int st = Ready();
  if (st == kOk) st = operation();
  // A read lost again on the server it reconnected to (a failover that
  // moves on) is asked again while the call's bound lasts.
  while (st == kIoError && read && !bulk_ && connection_.Broken() && MonotonicMs() < connection_.CallDeadline()) {
    st = Resume();
    if (st == kOk) st = operation();
  }
  connection_.EndCall();
  return st;
}

// A change whose answer was lost may or may not have committed; its token,
// written with its history entry in the same statement, tells which on
// whichever server now takes writes. Found, the call answers as the commit
// would have. Not found, the change did not commit there, and cannot commit
// later: the server that took it is gone, or it rolled back, or it still
// runs there and then its entry's token, unique in the history, makes one
// of the two fail. So the change is sent once more, under the same checks
// as the first time. A resent change that meets 80 or 5 may have met its own
// first attempt, committed meanwhile: the token is asked again before the
// answer stands. Each lost answer is resolved the same way, until the
// call's bound.
template <class Operation, class Committed>
int PgKeyedFile::Change(Operation&& operation, Committed&& committed) {
  connection_.BeginCall(MonotonicMs(), wait_);
  change_ = {NewToken(), false, false};
  // A connection that cannot be made again within the bound: nothing sent.
  // Nor without a token, which would be no change's own.
  int st = change_.token.empty() ? kIoError : Ready();
  if (st != kOk) {
    connection_.EndCall();
    return st;
  }
  st = operation();
  bool resent = false;
  while (!bulk_) {
    const bool lost = st == kIoError && connection_.Broken();
    const bool refused = resent && (st == kChangedByOther || st == kDuplicateKey);
    if (!lost && !refused) break;
    // A change sent without a token (an older file, a role that may not give
    // it one) cannot be looked for: its lost answer is reported.
    if (change_.sent && !change_.carriesToken) break;
    if (lost && (MonotonicMs() >= connection_.CallDeadline() || (st = Resume()) != kOk)) break;
    if (change_.sent) {
      std::int64_t sequence = 0;
      const int found = FindChange(sequence);
      if (found == kOk) {
        committed(sequence);
        st = kOk;
        break;
      }
      if (found != kKeyNotFound) {
        // Lost again: resolved again. Anything else leaves it unknown.
        st = kIoError;
        if (connection_.Broken()) continue;
        break;
      }
      // Not committed: a refusal of the resent change stands.
      if (refused) break;
    }
    change_.sent = false;
    st = operation();
    resent = true;
  }
  connection_.EndCall();
  return st;
}

int PgKeyedFile::FindChange(std::int64_t& sequence) {
  // On a new connection, the history (and the token's check) as this
  // server has them. A history that carries no token here holds no entry
  // with this one.
  if (int st = PrepareToChange(); st != kOk) return st;
  if (!tokens_) return kKeyNotFound;
  // The check rewrites the entry it finds and commits, and only that
  // commit's answer confirms the change. The server that answers may be an
  // old primary restarted as primary after a crash, holding a change that
  // crash recovery made visible but that its synchronous standby never
  // acknowledged; promoted, that standby would rewind it away. A commit
  // waits for the synchronous standby to acknowledge its own WAL, which
  // comes after the change's: once it answers, the change is on the standby
  // too. (A read alone, or the server's transaction-id status, cannot tell
  // this: a promoted standby can give the same id to another transaction.)
  // Should the standby never acknowledge, the call's bound ends the wait
  // and the change is resolved again on whichever server then takes writes.
  Result result;
  if (int st = connection_.Prepared(kTokenCheckName, Bind(kTokenCheckName, {}), result); st != kOk) return st;
  if (result.Rows() == 0) return kKeyNotFound;
  sequence = result.IsNull(0, 0) ? 0 : result.Int64(0, 0);
  return kOk;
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
  return Change([&] { return InsertOnce(data, out); },
                [&](std::int64_t id) { sql::DeliverInserted(definition_, id, data, out); });
}

int PgKeyedFile::Update(const StoredRecord& current, std::string_view data, StoredRecord& out) {
  return Change([&] { return UpdateOnce(current, data, out); },
                [&](std::int64_t sequence) {
                  sql::DeliverUpdated(definition_, current, data, sql::TakesSequence(definition_, current.data, data),
                                      sequence, out);
                });
}

int PgKeyedFile::Delete(const StoredRecord& current) {
  return Change([&] { return DeleteOnce(current); }, [](std::int64_t) {});
}

}  // namespace rm::pg
