// The system log: where a program leaves, for the administrator, what the
// operator's screen cannot say (why the program gave up on a file). On
// Debian syslog(3) reaches journald, read with `journalctl -t NA`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace systemlog {

class SystemLog {
 public:
  virtual ~SystemLog() = default;
  // Writes `line` (UTF-8) as one entry at error priority, made safe as
  // safetext::SafeText makes it: a line break, a separator or another
  // control character in it (a file's name or a server's words may hold
  // any) shows as an escape, so that an entry can neither be split nor
  // forge the look of another, and a reader of the journal never meets
  // bytes that are not UTF-8.
  void Error(std::string_view line);

 protected:
  // The line as cleaned, to be written.
  virtual void Write(const std::string& line) = 0;
};

// The system's log through syslog(3), under `identity`, facility user, each
// entry with the process id. Opens nothing until the first entry, and closes
// the log when destroyed.
class Syslog final : public SystemLog {
 public:
  explicit Syslog(std::string identity);
  ~Syslog() override;
  Syslog(const Syslog&) = delete;
  Syslog& operator=(const Syslog&) = delete;

 private:
  void Write(const std::string& line) override;
  std::string identity_;  // syslog(3) keeps the pointer, not the text
};

// Keeps the entries in memory, for a test to read.
class KeptLog final : public SystemLog {
 public:
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  void Write(const std::string& line) override { lines_.push_back(line); }
  std::vector<std::string> lines_;
};

}  // namespace systemlog
