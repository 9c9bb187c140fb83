// A session of any length runs in a bounded stack: going from the menu into an
// activity and back never nests calls.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/program_fixture.h"

namespace {

using namespace term::keys;

// The depth of the stack at each wait for a key, seen from the terminal.
struct StackProbe {
  std::vector<std::uintptr_t> depths;
  void Install(term::ScriptedTerminal& t) {
    t.onWait = [this](const term::TextScreen&) {
      volatile char here = 0;
      depths.push_back(reinterpret_cast<std::uintptr_t>(&here));
    };
  }
};

TEST(BoundedStack, TenThousandRoundsThroughEachActivity) {
  ProgramFixture f;
  f.AddRecords({AddressRecord("     1", "ACME", "ACME")});
  // Each round: an activity, then ESC at its customer-number prompt; the
  // inquiry and the delete also show an address and leave from the next form.
  for (int i = 0; i < 10000; ++i) {
    f.terminal.Type("1");
    f.terminal.Press(Esc);
    f.terminal.Type("2");
    f.terminal.Press(Esc);
    f.terminal.Type("3");
    f.terminal.Press(Enter);  // an empty entry shows the first address
    f.terminal.Press(Esc);    // back to the prompt
    f.terminal.Press(Esc);    // back to the menu
    f.terminal.Type("4");
    f.terminal.Type("1");
    f.terminal.Press(Enter);
    f.terminal.Press(Esc);    // keep the address
    f.terminal.Press(Esc);
  }
  StackProbe probe;
  probe.Install(f.terminal);
  f.Start();
  ASSERT_TRUE(f.terminal.ScriptDone());
  // The menu's wait of the first round and of the last are at the same depth.
  const std::size_t waitsPerRound = (probe.depths.size() - 1) / 10000;
  ASSERT_GT(waitsPerRound, 0u);
  EXPECT_EQ(probe.depths[0], probe.depths[probe.depths.size() - 1]);
  EXPECT_EQ(probe.depths[waitsPerRound], probe.depths[0]);
}

}  // namespace
