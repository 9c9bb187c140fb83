// A connection of a test's own to a test server, holding what it began (a
// transaction, a lock) until it is dropped.
#pragma once

#include <libpq-fe.h>

#include <string>

namespace pgtest {

class Holder {
 public:
  explicit Holder(const std::string& uri) : conn_(PQconnectdb(uri.c_str())) {}
  ~Holder() { PQfinish(conn_); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  // Runs `sql`; whether it worked.
  bool Run(const std::string& sql) {
    PGresult* r = PQexec(conn_, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    return ok;
  }

 private:
  PGconn* conn_;
};

}  // namespace pgtest
