#include "tools/rmutil/wait_message.h"

#include <gtest/gtest.h>

namespace {

using For = rm::WaitNotice::For;
using Call = rm::WaitNotice::Call;

// rmutil's line follows what the call waits for and what it is: a reading
// command (stat, dump, ...) does not speak of writes; a change keeps the
// words scripts look for.
TEST(WaitMessage, OnlyAChangeSpeaksOfWrites) {
  struct Case {
    For what;
    Call call;
    const char* text;
  };
  const Case cases[] = {
      {For::kServerTakingWrites, Call::kChange, "rmutil: waiting for a server that takes writes (up to 60 s)"},
      {For::kServerTakingWrites, Call::kRead, "rmutil: waiting to reach the server (up to 60 s)"},
      {For::kAnswer, Call::kChange, "rmutil: waiting for the server to answer"},
      {For::kAnswer, Call::kRead, "rmutil: waiting for the server to answer"},
  };
  for (const Case& c : cases) {
    rm::WaitNotice notice;
    notice.what = c.what;
    notice.call = c.call;
    notice.seconds = 3;
    notice.boundSeconds = 60;
    EXPECT_EQ(rmutil::WaitMessage(notice), c.text);
  }
}

}  // namespace
