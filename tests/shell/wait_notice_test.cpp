#include "NA/shell/wait_notice.h"

#include <gtest/gtest.h>

namespace {

using For = rm::WaitNotice::For;
using Call = rm::WaitNotice::Call;

// The message line's words follow what the call waits for and what it is:
// only a change speaks of writes, in the words other programs look for.
TEST(WaitNotice, OnlyAChangeSpeaksOfWrites) {
  struct Case {
    For what;
    Call call;
    const char* text;
  };
  const Case cases[] = {
      {For::kServerTakingWrites, Call::kChange, "Waiting for the address server to take writes: 12 s"},
      {For::kServerTakingWrites, Call::kRead, "Waiting to reach the address server: 12 s"},
      {For::kAnswer, Call::kChange, "Waiting for the address server to answer: 12 s"},
      {For::kAnswer, Call::kRead, "Waiting for the address server to answer: 12 s"},
  };
  for (const Case& c : cases) {
    rm::WaitNotice notice;
    notice.what = c.what;
    notice.call = c.call;
    notice.seconds = 12;
    notice.boundSeconds = 60;
    EXPECT_EQ(WaitNoticeText(notice), c.text);
  }
}

}  // namespace
