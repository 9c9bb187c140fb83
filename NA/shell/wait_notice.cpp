#include "NA/shell/wait_notice.h"

#include "NA/console/message_line.h"

std::string WaitNoticeText(const rm::WaitNotice& notice) {
  const std::string what = notice.what == rm::WaitNotice::For::kAnswer
                               ? "Waiting for the address server to answer: "
                               : "Waiting for the address server to take writes: ";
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
