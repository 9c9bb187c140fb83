// What the tests of rmutil's commands on a server share: the big file they
// work on, rmutil run to the end or left running, and the checks of what a
// command wrote.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/background_command.h"
#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace verbs {

// Records enough that every command takes a while: a listing a good part of
// a second, a load many seconds. Under AddressSanitizer every command runs
// several times slower, so a third of the records takes as long.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRecords = 100000;
#else
constexpr int kRecords = 300000;
#endif

// Addresses for customer numbers 0 to `count` - 1, as `rmutil dump` writes
// them (in key 0's order).
std::string Records(int count);

// rmutil with `args`, run to its end, its output in files of `scratch`.
RunResult Rmutil(const std::vector<std::string>& args, const std::string& scratch);
// rmutil with `args` left running, its progress shown at once on standard
// error (--progress), its output and error in `out` and `err`.
std::unique_ptr<BackgroundCommand> StartRmutil(const std::vector<std::string>& args, const std::string& out,
                                               const std::string& err);

// How far a command is by its progress line on standard error ("load: 45%
// ..."): the percentage of the last line shown, -1 before the first.
int ProgressPercent(const std::string& err);
// Waits until `done` holds while `command` runs: false when the command
// ended first.
bool AwaitWhileRunning(BackgroundCommand& command, const std::function<bool()>& done);

// The messages of standard error that are not a wait notice, the progress
// lines of `command` left out.
std::string MessagesOtherThanWaits(const std::string& err, const std::string& command);

// A name for the file `file` on the shared test server, its sessions shown
// as `application` in the server's list of them.
std::string ServerName(const std::string& file, const std::string& application);
// The sessions of `application` ended from another connection; how many.
int EndSessions(const std::string& uri, const std::string& application);

// The file of kRecords records on the shared test server that the listings
// read: made by the first test of a run that needs it, under a lock of the
// server's that the other tests wait for, and kept for them.
const std::string& BigFileOnServer(const std::string& scratch);

// Every record of Records(count) in `file` once: its dump, its count, a
// clean audit, one history entry each.
void ExpectWholeLoad(const std::string& file, const std::string& scratch, int count = kRecords);

}  // namespace verbs
