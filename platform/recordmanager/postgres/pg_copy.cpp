// COPY ... FROM STDIN on a connection, every wait bounded as any exchange's.
#include "platform/recordmanager/postgres/pg_connection.h"

#include <poll.h>

#include "platform/recordmanager/record_manager.h"

namespace rm::pg {

int Connection::CopyIn(const std::string& sql) {
  if (Broken()) return kIoError;
  if (copying_) return kLocked;
  const long long deadline = Deadline();
  if (!PQsendQuery(conn_, sql.c_str()) || !FlushAll(deadline)) return Lose();
  while (PQisBusy(conn_))
    if (!WaitFor(POLLIN, deadline) || !PQconsumeInput(conn_)) return Lose();
  Result result(PQgetResult(conn_));
  if (PQresultStatus(result.get()) == PGRES_COPY_IN) {
    // Rows go out without waiting for the socket, so that each wait is ours
    // and bounded.
    if (PQsetnonblocking(conn_, 1) != 0) {
      broken_ = true;
      return kIoError;
    }
    copying_ = true;
    return kOk;
  }
  // Refused: the status of the refusal, after the rest of the answer.
  const int status = Refused(result.get());
  Result rest;
  Finish(1, rest);
  return status;
}

int Connection::CopyData(std::string_view bytes) {
  if (Broken()) return kIoError;
  if (!copying_) return kNoCurrentRecord;
  // libpq would keep in memory whatever the socket does not take at once:
  // each piece is sent whole before the next, so that memory stays flat.
  // A row the server refused does not stop it reading the rest (it says
  // why at the end), so waiting here never deadlocks.
  const long long deadline = Deadline();
  if (PQputCopyData(conn_, bytes.data(), static_cast<int>(bytes.size())) == 1 && FlushAll(deadline)) return kOk;
  copying_ = false;
  return Lose();
}

int Connection::CopyEnd(bool abandon) {
  if (!copying_) return kNoCurrentRecord;
  copying_ = false;
  if (Broken()) return kIoError;
  const long long deadline = Deadline();
  int ended = 0;
  while ((ended = PQputCopyEnd(conn_, abandon ? "abandoned" : nullptr)) == 0) {
    if (!WaitFor(POLLIN | POLLOUT, deadline) || !PQconsumeInput(conn_)) {
      ended = -1;
      break;
    }
  }
  const bool flushed = ended == 1 && FlushAll(deadline);
  PQsetnonblocking(conn_, 0);
  if (!flushed) {
    return Lose();
  }
  Result result;
  return Finish(1, result);
}

}  // namespace rm::pg
