// A change of a keyed file on a server and, when its answer is lost, how its
// outcome is learned. The change's token, written with its history entry in
// the same statement, tells on whichever server now takes writes whether it
// committed. Not found, the change did not commit there and cannot commit
// later: the server that took it is gone, or it rolled back, or it still
// runs there and then its entry's token, unique in the history, makes one
// of the two fail. So it is sent once more, under the same checks.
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

// What became of the change's last step.
enum class Outcome {
  kAnswered,            // the server answered: done, or refused the first time
  kLostUnsent,          // the connection was gone before the change went out
  kAnswerLost,          // the change went out and its answer never came
  kRefusedAfterResend,  // sent again, it met kChangedByOther or kDuplicateKey: perhaps its own first attempt
  kTokenFound,          // its token is in the history: it committed
  kTokenNotFound,       // it did not commit, and cannot any more
  kRefusalStands,       // not found after a refusal of the resend: the refusal is the change's own
  kLookupLost,          // the connection went again while the token was looked for
  kUnknown,             // past the bound, no token to look for, or the lookup failed otherwise
};

// What the call does next.
enum class Next {
  kReturn,              // the call fails or succeeds with the status it has
  kReconnectAndSend,    // connect again within the bound, then send the change
  kReconnectAndLookUp,  // connect again within the bound, then look for the token
  kLookUp,              // look for the token on the server now connected
  kDeliver,             // succeed as the commit would have, with the record as stored
  kSendAgain,           // send the change once more, under the same checks
};

struct Resolution {
  Outcome outcome;
  Next next;
};

constexpr Resolution kResolution[] = {
    {Outcome::kAnswered, Next::kReturn},
    {Outcome::kLostUnsent, Next::kReconnectAndSend},
    {Outcome::kAnswerLost, Next::kReconnectAndLookUp},
    {Outcome::kRefusedAfterResend, Next::kLookUp},
    {Outcome::kTokenFound, Next::kDeliver},
    {Outcome::kTokenNotFound, Next::kSendAgain},
    {Outcome::kRefusalStands, Next::kReturn},
    {Outcome::kLookupLost, Next::kReconnectAndLookUp},
    {Outcome::kUnknown, Next::kReturn},
};

constexpr Next NextAfter(Outcome outcome) {
  for (const Resolution& r : kResolution)
    if (r.outcome == outcome) return r.next;
  return Next::kReturn;
}

}  // namespace

int PgKeyedFile::Resolve(CallStep send, const std::function<void(std::int64_t)>& committed) {
  connection_.BeginCall(MonotonicMs(), wait_);
  change_ = {NewToken(), false, false};
  bool resent = false;
  // The outcome of the status `st` a send of the change ended with.
  const auto afterSend = [&](int st) {
    const bool lost = st == kIoError && connection_.Broken();
    const bool refused = resent && change_.sent && (st == kChangedByOther || st == kDuplicateKey);
    if (!lost && !refused) return Outcome::kAnswered;
    if (lost && !change_.sent) return Outcome::kLostUnsent;
    // Sent without a token (an older file, a role that may not give it
    // one), it cannot be looked for: it is reported as it stands.
    if (!change_.carriesToken) return lost ? Outcome::kUnknown : Outcome::kAnswered;
    return lost ? Outcome::kAnswerLost : Outcome::kRefusedAfterResend;
  };
  // No token, which would be no change's own: nothing is sent.
  int st = change_.token.empty() ? kIoError : Ready();
  Outcome outcome = st == kOk ? afterSend(st = send()) : Outcome::kUnknown;
  std::int64_t sequence = 0;
  for (;;) {
    const Next next = NextAfter(outcome);
    if (next == Next::kReturn) break;
    if (next == Next::kDeliver) {
      committed(sequence);
      st = kOk;
      break;
    }
    if (next == Next::kReconnectAndSend || next == Next::kReconnectAndLookUp) {
      if (MonotonicMs() >= connection_.CallDeadline() || (st = Resume()) != kOk) {
        if (st == kOk) st = kIoError;
        outcome = Outcome::kUnknown;
        continue;
      }
    }
    if (next == Next::kReconnectAndSend || next == Next::kSendAgain) {
      change_.sent = false;
      resent = true;
      outcome = afterSend(st = send());
      continue;
    }
    // kLookUp, kReconnectAndLookUp: a refusal found to be the change's own
    // stands as its status.
    const bool refused = outcome == Outcome::kRefusedAfterResend;
    const int found = FindChange(sequence);
    if (found == kOk) {
      outcome = Outcome::kTokenFound;
    } else if (found == kKeyNotFound) {
      outcome = refused ? Outcome::kRefusalStands : Outcome::kTokenNotFound;
    } else {
      st = kIoError;
      outcome = connection_.Broken() ? Outcome::kLookupLost : Outcome::kUnknown;
    }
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
  // commit's answer confirms the change: a server restarted after a crash
  // can show a change its synchronous standby never acknowledged, and that
  // standby, promoted, would rewind it away. The commit waits for the
  // standby's acknowledgement of its own WAL, which comes after the
  // change's. (A read alone, or the transaction id's status, cannot tell:
  // a promoted standby can give the same id to another transaction.)
  Result result;
  if (int st = connection_.Prepared(kTokenCheckName, Bind(kTokenCheckName, {}), result); st != kOk) return st;
  if (result.Rows() == 0) return kKeyNotFound;
  sequence = result.IsNull(0, 0) ? 0 : result.Int64(0, 0);
  return kOk;
}

int PgKeyedFile::SendChange(const char* statement, const sql::Values& values, Result& result) {
  // From here the change may commit without this station hearing of it.
  change_.sent = true;
  change_.carriesToken = tokens_;
  return connection_.Prepared(statement, Bind(statement, values), result);
}

int PgKeyedFile::InsertOnce(std::string_view data, StoredRecord& out) {
  ahead_.Drop();
  if (int st = PrepareToChange(); st != kOk) return st;
  Result result;
  if (int st = SendChange(kInsertName, {.data = data}, result); st != kOk) return st;
  if (result.Rows() != 1) return kNotKeyedFile;  // no keyed_file row to count in
  sql::DeliverInserted(definition_, result.Int64(0, 0), data, out);
  return kOk;
}

int PgKeyedFile::UpdateOnce(const StoredRecord& current, std::string_view data, StoredRecord& out) {
  ahead_.Drop();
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
  ahead_.Drop();
  if (int st = PrepareToChange(); st != kOk) return st;
  Result result;
  const sql::Values values{.dataAsRead = current.data, .id = current.id, .version = current.version};
  if (int st = SendChange(kDeleteName, values, result); st != kOk) return st;
  return result.Rows() == 0 ? kChangedByOther : kOk;
}

int PgKeyedFile::Insert(std::string_view data, StoredRecord& out) {
  return Resolve([&] { return InsertOnce(data, out); },
                 [&](std::int64_t id) { sql::DeliverInserted(definition_, id, data, out); });
}

int PgKeyedFile::Update(const StoredRecord& current, std::string_view data, StoredRecord& out) {
  return Resolve([&] { return UpdateOnce(current, data, out); },
                 [&](std::int64_t sequence) {
                   sql::DeliverUpdated(definition_, current, data, sql::TakesSequence(definition_, current.data, data),
                                       sequence, out);
                 });
}

int PgKeyedFile::Delete(const StoredRecord& current) {
  return Resolve([&] { return DeleteOnce(current); }, [](std::int64_t) {});
}

}  // namespace rm::pg
