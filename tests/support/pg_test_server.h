// The PostgreSQL server of the tests. ctest starts one private server per
// build tree (tests/support/pg_server.sh, the pg_server fixture) and hands
// its socket folder over in NA_TEST_PG_DIR; tests that run in parallel on
// it each work on keyed files of their own names. PrivateServer is a server
// of one test's own, for a test that stops and starts it.
#pragma once

#include <string>

namespace pgtest {

// The socket folder of the shared test server. Throws when the test was not
// started with one (run it through ctest, or set NA_TEST_PG_DIR).
std::string SocketDir();

// A connection URI for `database` on the server whose sockets lie in `dir`;
// the superuser `postgres`, without a keyed file.
std::string Uri(const std::string& dir, const std::string& database = "na_test");
// The same for the shared test server.
std::string Uri();

// A keyed-file name on the shared test server that no other test uses:
// `stem`, this process and a counter.
std::string FreshName(const std::string& stem);
// The keyed file's own part of a name made by FreshName.
std::string FileOf(const std::string& name);

// Runs SQL as the superuser; the error message, or "" when it worked.
// With `firstValue`, the first column of the first row.
std::string Sql(const std::string& uri, const std::string& sql, std::string* firstValue = nullptr);

// A server of its own in a temporary folder, removed at the end.
class PrivateServer {
 public:
  PrivateServer();  // initdb and start; throws when it cannot
  ~PrivateServer();
  PrivateServer(const PrivateServer&) = delete;
  PrivateServer& operator=(const PrivateServer&) = delete;

  void Stop();
  void Start();
  std::string Uri() const { return pgtest::Uri(dir_); }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
};

}  // namespace pgtest
