#include "NA/shell/wait_notice.h"

#include "console/message_line.h"

std::string WaitNoticeText(const rm::WaitNotice& notice) {
  // A read waits for the same server as a change, but the operator is not
  // writing anything: it is told only that the server cannot be reached.
  const char* what = notice.what == rm::WaitNotice::For::kAnswer ? "Waiting for the address server to answer: "
                     : notice.call == rm::WaitNotice::Call::kChange
                         ? "Waiting for the address server to take writes: "
                         : "Waiting to reach the address server: ";
  return what + std::to_string(notice.seconds) + " s";
}

WaitNoticesOnMessageLine::WaitNoticesOnMessageLine(Console& con, rm::RecordManager* manager) : manager_(manager) {
  if (manager_ == nullptr) return;
  manager_->SetWaitObserver([&con](const rm::WaitNotice& notice) {
    if (notice.ended)
      EndNotice(con);
    else
      ShowNotice(con, WaitNoticeText(notice));
  });
}

WaitNoticesOnMessageLine::~WaitNoticesOnMessageLine() {
  if (manager_ != nullptr) manager_->SetWaitObserver(nullptr);
}
