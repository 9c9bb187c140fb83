// While a record manager call waits for the address server (no server takes
// writes during a failover, or an answer is slow to come), the message line
// says what the program waits for and for how long so far, and is put back
// as it was when the call returns.
#pragma once

#include <string>

#include "console/console.h"
#include "platform/recordmanager/record_manager.h"

// The message line's text for a notice: fits 80 columns. Only a change
// speaks of writes.
std::string WaitNoticeText(const rm::WaitNotice& notice);

// Shows `manager`'s wait notices on `con`'s message line for as long as it
// lives; the manager's observer is cleared when it goes. No manager, no
// notices.
class WaitNoticesOnMessageLine {
 public:
  WaitNoticesOnMessageLine(Console& con, rm::RecordManager* manager);
  ~WaitNoticesOnMessageLine();
  WaitNoticesOnMessageLine(const WaitNoticesOnMessageLine&) = delete;
  WaitNoticesOnMessageLine& operator=(const WaitNoticesOnMessageLine&) = delete;

 private:
  rm::RecordManager* manager_;
};
