// One station: the headless program (na-headless) as a real child process,
// keys written to its standard input one token a line, its waits read back
// from its standard output. Every read has a time limit, so a program that
// hangs fails the test instead of stopping it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace reliability {

// The headless program as built beside the tests.
const std::string& HeadlessPath();

class Station {
 public:
  // Starts `argv` (the headless program and its context, or a command that
  // ends by exec'ing it); its standard error goes to the file `errorFile`.
  Station(const std::vector<std::string>& argv, const std::string& errorFile);
  ~Station();
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // Writes one key token, without waiting.
  void Send(const std::string& token);
  // Reads up to the next wait, or to the end of the program's output: the
  // text of the WAIT line, or the TRANSFER or END line, or "" when the output
  // ended without either. Throws std::runtime_error after `timeoutMs`.
  std::string AwaitWait(int timeoutMs = 30000);
  // Send, then AwaitWait.
  std::string Press(const std::string& token);
  // SIGKILL now; reaps the process and reads the rest of its output.
  void Kill();
  // Reaps the process when it has ended or ends within `timeoutMs`: its exit
  // status, or 128 + the signal that ended it. Throws on the time limit.
  int Finish(int timeoutMs = 30000);

  pid_t pid() const { return pid_; }
  // WAIT lines read so far; the first is the wait before key 0 is read, so
  // the key with index k has been dealt with completely once waits() > k + 1.
  int waits() const { return waits_; }
  const std::string& lastWait() const { return lastWait_; }
  // The TRANSFER line, once read; empty before.
  const std::string& transfer() const { return transfer_; }
  // Every line read so far, for failure messages.
  std::string Transcript(std::size_t lastLines = 12) const;

 private:
  bool ReadLine(std::string& line, int timeoutMs);
  void Drain();

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
  bool eof_ = false;
  int waits_ = 0;
  std::string lastWait_;
  std::string transfer_;
  std::vector<std::string> lines_;
  int exitStatus_ = -1;
};

}  // namespace reliability
