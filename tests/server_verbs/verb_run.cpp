/*
 * Helpers for tests that run rmutil against the test server: they run it to completion or in the
 * background with a progress line, read its standard error, end its server sessions and check a
 * loaded file. Standard error is cut into Pieces at every carriage return and line feed;
 * ProgressPercent finds the latest percentage there, and MessagesOtherThanWaits keeps what is
 * neither a wait notice nor a progress line. BigFileOnServer makes the shared big file once per
 * process under a server advisory lock, and ExpectWholeLoad checks a file against what Records
 * generates.
 */
#include "tests/server_verbs/verb_run.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/support/file_bytes.h"
#include "tests/support/pg_test_server.h"

namespace verbs {
namespace {

const std::string kRmutil = RMUTIL_PATH;

// The pieces of standard error between line breaks and the carriage
// returns that redraw a progress line.
std::vector<std::string> Pieces(const std::string& err) {
  // Starts with one empty piece and opens a new one at each CR or LF, so "a\r\nb" gives a, an
  // empty piece and b; empty pieces are later dropped as blank.
  std::vector<std::string> pieces(1);
  for (char c : err) {
    if (c == '\r' || c == '\n') pieces.emplace_back();
    else pieces.back() += c;
  }
  return pieces;
}

bool IsWaitNotice(const std::string& text) {
  if (text == "rmutil: waiting for the server to answer") return true;
  // Apart from the one fixed text, a notice matches by its start and the ending " s)", whatever
  // bound stands between them.
  for (const std::string waited : {"rmutil: waiting for a server that takes writes (up to ",
                                   "rmutil: waiting to reach the server (up to "})
    if (text.starts_with(waited) && text.ends_with(" s)")) return true;
  return false;
}

}  // namespace

std::string Records(int count) {
  std::string records;
  // Each line is 117 bytes: the field widths 6+30+6+24+24+16+2+7+1 make 116, plus the line feed.
  records.reserve(static_cast<std::size_t>(count) * 117);
  char line[160];
  for (int i = 0; i < count; ++i) {
    const std::string name = "CUSTOMER " + std::to_string(i), abbrev = "AB" + std::to_string(i % 1000);
    std::snprintf(line, sizeof line, "%6d%-30s%-6s%-24s%-24s%-16s%-2s%-7s%-1s\n", i, name.c_str(), abbrev.c_str(),
                  "1 MAIN ST", "", "SPRINGFIELD", "IL", "62701", "0");
    records += line;
  }
  return records;
}

RunResult Rmutil(const std::vector<std::string>& args, const std::string& scratch) {
  return RunCommand(CommandLine(kRmutil, args), scratch);
}

std::unique_ptr<BackgroundCommand> StartRmutil(const std::vector<std::string>& args, const std::string& out,
                                               const std::string& err) {
  ::setenv("RMUTIL_PROGRESS_DELAY", "0", 1);
  std::vector<std::string> line = args;
  line.push_back("--progress");
  return std::make_unique<BackgroundCommand>(CommandLine(kRmutil, line), out, err);
}

// Returns the percentage in the last piece shaped "label: digits%", or -1 if there is none: "load:
// 42%" gives 42, while a piece starting with "rmutil: ", an empty number or a non-digit before the
// sign is passed over.
int ProgressPercent(const std::string& err) {
  int percent = -1;
  for (const std::string& piece : Pieces(err)) {
    const std::size_t colon = piece.find(": ");
    if (colon == std::string::npos || piece.starts_with("rmutil: ")) continue;
    const std::size_t sign = piece.find('%', colon);
    if (sign == std::string::npos || sign == colon + 2) continue;
    const std::string digits = piece.substr(colon + 2, sign - colon - 2);
    if (digits.find_first_not_of("0123456789") == std::string::npos) percent = std::atoi(digits.c_str());
  }
  return percent;
}

bool AwaitWhileRunning(BackgroundCommand& command, const std::function<bool()>& done) {
  // A bound only so that a command that never gets there fails the test
  // rather than hangs it.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  // Checks every 5 ms and gives false if the command ends first or five minutes pass; the final
  // Running check also gives false for a command that reached done and then ended.
  while (!done()) {
    if (!command.Running() || std::chrono::steady_clock::now() > giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return command.Running();
}

std::string MessagesOtherThanWaits(const std::string& err, const std::string& command) {
  std::string others;
  for (const std::string& piece : Pieces(err)) {
    // A notice written while a progress line was shown follows it on the
    // same line.
    const std::size_t message = piece.find("rmutil: ");
    // A wait notice is dropped wherever "rmutil: " starts in the piece; a piece without it that
    // starts with the command's name and a colon is its progress line; blank pieces are dropped
    // too.
    if (message != std::string::npos && IsWaitNotice(piece.substr(message))) continue;
    if (message == std::string::npos && piece.starts_with(command + ": ")) continue;
    if (piece.find_first_not_of(' ') == std::string::npos) continue;
    others += piece + "\n";
  }
  return others;
}

std::string ServerName(const std::string& file, const std::string& application) {
  return pgtest::Uri() + "&file=" + file + "&application_name=" + application;
}

int EndSessions(const std::string& uri, const std::string& application) {
  std::string ended;
  // Each session is given 5000 ms to end; the count of sessions with that application name comes
  // back through ended, and -1 stands for a failed query.
  const std::string error = pgtest::Sql(uri,
                                        "SELECT count(pg_terminate_backend(pid, 5000)) FROM pg_stat_activity "
                                        "WHERE application_name = '" + application + "'",
                                        &ended);
  return error.empty() ? std::atoi(ended.c_str()) : -1;
}

const std::string& BigFileOnServer(const std::string& scratch) {
  static const std::string name = pgtest::Uri() + "&file=verbs_big";
  static bool made = false;
  // made is per process, so later calls skip the server once the file has been checked or made.
  if (made) return name;
  // The server's own lock, held while this test makes the file or finds it
  // made: tests that run beside it wait rather than make it twice.
  PGconn* lock = PQconnectdb(pgtest::Uri().c_str());
  // Another test process taking the same advisory lock waits here; the lock is held until PQfinish
  // ends the session.
  PQclear(PQexec(lock, "SELECT pg_advisory_lock(37037)"));
  const std::string records = "records: " + std::to_string(kRecords) + "\n";
  // The file is made only when stat does not show exactly kRecords records, so a file left by an
  // earlier run is reused.
  if (Rmutil({"stat", name}, scratch).out.find(records) == std::string::npos) {
    WriteBytes(scratch + "/big.txt", Records(kRecords));
    Rmutil({"create", name}, scratch);
    const RunResult load = Rmutil({"load", name, scratch + "/big.txt"}, scratch);
    EXPECT_EQ(load.exit, 0) << load.err;
  }
  PQfinish(lock);
  made = true;
  return name;
}

void ExpectWholeLoad(const std::string& file, const std::string& scratch, int count) {
  // Compared as a truth: 35 MB of difference helps nobody.
  const RunResult dump = Rmutil({"dump", file}, scratch);
  EXPECT_EQ(dump.exit, 0) << dump.err;
  EXPECT_TRUE(dump.out == Records(count))
      << "the dump has " << dump.out.size() << " bytes, not " << Records(count).size();
  const RunResult stat = Rmutil({"stat", file}, scratch);
  EXPECT_NE(stat.out.find("records: " + std::to_string(count) + "\n"), std::string::npos) << stat.out << stat.err;
  const RunResult check = Rmutil({"check", file}, scratch);
  EXPECT_EQ(check.exit, 0) << check.out << check.err;
  // One entry for each record: the second field of each row its customer
  // number.
  const RunResult history = Rmutil({"history", file, "--csv"}, scratch);
  EXPECT_EQ(history.exit, 0) << history.err;
  std::vector<int> entries(static_cast<std::size_t>(count), 0);
  std::istringstream rows(history.out);
  std::string row;
  std::getline(rows, row);
  int rowsRead = 0, outside = 0;
  // The customer number is read from each row's second field; numbers outside 0 to count-1 are
  // counted apart. With count 3 and rows 0, 1, 1, once comes to 1 and the checks fail.
  while (std::getline(rows, row)) {
    ++rowsRead;
    const std::size_t from = row.find(',') + 1;
    const int custNo = std::atoi(row.substr(from, row.find(',', from) - from).c_str());
    if (custNo < 0 || custNo >= count) ++outside;
    else ++entries[static_cast<std::size_t>(custNo)];
  }
  EXPECT_EQ(rowsRead, count);
  EXPECT_EQ(outside, 0);
  int once = 0;
  for (int n : entries) once += n == 1;
  EXPECT_EQ(once, count);
}

}  // namespace verbs
