// What the record manager tests share: address records,
// and a station holding a position block and its buffers as a program does.
#pragma once

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/recordmanager/keyed_file_tools.h"
#include "platform/recordmanager/record_manager.h"
#include "record/address_record.h"
#include "tests/support/file_bytes.h"
#include "tests/support/pg_test_server.h"
#include "tests/support/record_station.h"
#include "tests/support/temp_dir.h"

namespace rmtest {

using ::TempDir;

// A 116-byte address record: customer number (right-justified as the program
// stores it), abbreviated name, and a name to tell versions apart.
inline std::string Address(const std::string& custNo, const std::string& abbrev = "ABBREV", const std::string& name = "") {
  std::string r(116, ' ');
  r.replace(6 - std::min<std::size_t>(custNo.size(), 6), std::min<std::size_t>(custNo.size(), 6), custNo.substr(0, 6));
  r.replace(6, std::min<std::size_t>(name.size(), 30), name.substr(0, 30));
  r.replace(36, std::min<std::size_t>(abbrev.size(), 6), abbrev.substr(0, 6));
  return r;
}

inline std::string Pad(const std::string& s, std::size_t width) {
  std::string r = s.substr(0, width);
  r.resize(width, ' ');
  return r;
}

// One position block with its buffers, as a program holds them.
using Station = ::RecordStation;

// Where a test's keyed files live: files of the embedded store in a
// temporary folder, or keyed files on the PostgreSQL test server. The case
// tables run on both, so that one table holds both back ends to one
// contract.
enum class Store { kFile, kServer };

inline std::string StoreName(const ::testing::TestParamInfo<Store>& info) {
  return info.param == Store::kFile ? "File" : "Server";
}

class Names {
 public:
  explicit Names(Store store) : store_(store) {}
  // A name no keyed file has yet.
  std::string New(const std::string& stem) {
    return store_ == Store::kFile ? dir_.File(stem + ".dat") : pgtest::FreshName(stem);
  }
  Store store() const { return store_; }

 private:
  Store store_;
  TempDir dir_;
};

// Creates an address file holding `records`, inserted in this order.
inline void MakeAddressFile(const std::string& path, const std::vector<std::string>& records) {
  if (rm::CreateKeyedFile(path, AddressFileDefinition()) != rm::kOk) std::abort();
  auto manager = rm::MakeRecordManager();
  Station s(*manager);
  if (s.Open(path) != rm::kOk) std::abort();
  for (const auto& r : records)
    if (s.Put(rm::kInsert, r) != rm::kOk) std::abort();
  s.Close();
}

// SQLite's integrity check of the database at `path`, opened read-only:
// "ok" for a sound file.
inline std::string IntegrityCheck(const std::string& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "cannot open";
  }
  std::string result;
  const int rc = sqlite3_exec(
      db, "PRAGMA integrity_check",
      [](void* out, int, char** values, char**) {
        *static_cast<std::string*>(out) += values[0] ? values[0] : "NULL";
        return 0;
      },
      &result, nullptr);
  if (rc != SQLITE_OK) result += sqlite3_errmsg(db);
  sqlite3_close(db);
  return result;
}

using ::ReadBytes;

// The side files beside databases in `folder` that hold something of a
// change: write-ahead logs and their index, and journals that SQLite would
// play back (a kept journal whose header is zero holds nothing).
inline std::vector<std::string> SideFilesInUse(const std::string& folder) {
  std::vector<std::string> side;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    const bool journal = name.ends_with("-journal");
    if (!journal && !name.ends_with("-wal") && !name.ends_with("-shm")) continue;
    if (journal && ReadBytes(e.path().string()).substr(0, 8).find_first_not_of('\0') == std::string::npos) continue;
    side.push_back(name);
  }
  return side;
}

// Runs `body` in a child process and answers its pid. The child shares
// nothing of SQLite with the parent: call it before the parent opens the file.
inline pid_t Spawn(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  return pid;
}

inline int WaitExit(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace rmtest
