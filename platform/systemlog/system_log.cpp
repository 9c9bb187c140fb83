#include "platform/systemlog/system_log.h"

#include <syslog.h>

#include <utility>

namespace systemlog {

void SystemLog::Error(std::string_view line) {
  std::string clean(line);
  for (char& c : clean)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  Write(clean);
}

Syslog::Syslog(std::string identity) : identity_(std::move(identity)) {
  openlog(identity_.c_str(), LOG_PID, LOG_USER);
}

Syslog::~Syslog() { closelog(); }

void Syslog::Write(const std::string& line) { syslog(LOG_ERR, "%s", line.c_str()); }

}  // namespace systemlog
