#include "platform/systemlog/system_log.h"

#include <syslog.h>

#include <utility>

#include "platform/safetext/safe_text.h"

namespace systemlog {

void SystemLog::Error(std::string_view line) { Write(safetext::SafeText(line)); }

Syslog::Syslog(std::string identity) : identity_(std::move(identity)) {
  openlog(identity_.c_str(), LOG_PID, LOG_USER);
}

Syslog::~Syslog() { closelog(); }

void Syslog::Write(const std::string& line) { syslog(LOG_ERR, "%s", line.c_str()); }

}  // namespace systemlog
