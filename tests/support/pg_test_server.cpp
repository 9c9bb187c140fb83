/*
 * Helpers for tests against a PostgreSQL server: URIs for the server in the socket directory named
 * by NA_TEST_PG_DIR, store names unique per process and call, one-off SQL through libpq, and a
 * private server in its own temporary directory. PrivateServer starts its server when constructed,
 * Stop and Start restart it in place, and the destructor destroys it, all through the server
 * script.
 */
#include "tests/support/pg_test_server.h"

#ifndef NA_WITHOUT_SERVER_STORE
#include <libpq-fe.h>
#endif
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

namespace pgtest {
namespace {

void RunScript(const std::string& command, const std::string& dir, const std::string& extra = "") {
  // The directory is quoted for the shell, while `extra` is appended as it stands, for example the
  // database name na_test on the first start.
  const std::string line = std::string(NA_PG_SERVER_SCRIPT) + " " + command + " '" + dir + "' " + extra;
  if (std::system(line.c_str()) != 0) throw std::runtime_error("pg_server.sh " + command + " " + dir + " failed");
}

}  // namespace

std::string SocketDir() {
  const char* dir = std::getenv("NA_TEST_PG_DIR");
  if (dir == nullptr || *dir == '\0')
    throw std::runtime_error("NA_TEST_PG_DIR is not set: run the test through ctest, which starts the server");
  return dir;
}

std::string Uri(const std::string& dir, const std::string& database) {
  return "postgresql:///" + database + "?host=" + dir + "&port=5432&user=postgres";
}

std::string Uri() { return Uri(SocketDir()); }

std::string FreshName(const std::string& stem) {
  static std::atomic<int> serial{0};
  // The pid and the atomic counter keep names apart between test processes and threads; for
  // example, stem "keys" in process 4242 gives file=keys_4242_1 and then keys_4242_2.
  return Uri() + "&file=" + stem + "_" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
}

// Returns the text after the last "file=", for example keys_4242_1 from a FreshName.
std::string FileOf(const std::string& name) { return name.substr(name.rfind("file=") + 5); }

std::string Sql(const std::string& uri, const std::string& sql, std::string* firstValue) {
#ifdef NA_WITHOUT_SERVER_STORE
  // A build without the server store runs none of the server's tests.
  (void)uri, (void)sql, (void)firstValue;
  return "this build has no libpq";
#else
  PGconn* conn = PQconnectdb(uri.c_str());
  std::string error;
  if (PQstatus(conn) != CONNECTION_OK) {
    error = PQerrorMessage(conn);
  } else {
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType kind = PQresultStatus(result);
    if (kind != PGRES_COMMAND_OK && kind != PGRES_TUPLES_OK)
      error = PQresultErrorMessage(result);
    else if (firstValue != nullptr && PQntuples(result) > 0)
      *firstValue = PQgetvalue(result, 0, 0);
    PQclear(result);
  }
  PQfinish(conn);
  // An empty string means success; otherwise it holds the connection's or the statement's error
  // message.
  return error;
#endif
}

PrivateServer::PrivateServer() {
  // Under /tmp, which the server's own account can always enter.
  std::string pattern = "/tmp/na-pg-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = pattern;
  RunScript("start", dir_, "na_test");
}

PrivateServer::~PrivateServer() {
  try {
    RunScript("destroy", dir_);
  } catch (...) {
  }
}

void PrivateServer::Stop() { RunScript("stop", dir_); }
void PrivateServer::Start() { RunScript("start", dir_); }

}  // namespace pgtest
