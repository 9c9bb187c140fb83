// What the pair's tests share: the formation that ctest's fixture started
// (tests/support/pg_pair.sh, its folder in NA_TEST_PG_PAIR_DIR), the
// script's commands, and a name that lists both nodes. A test that fails
// keeps the formation's logs (the fixture removes the formation after the
// last test) and prints where they are.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/run_command.h"
#include "tests/support/temp_dir.h"

namespace pairtest {

class PairTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A shell command; its exit status and output.
  RunResult Run(const std::string& command);
  // pg_pair.sh COMMAND DIR [ARGUMENT] on this formation.
  RunResult Script(const std::string& command, const std::string& argument = "");
  // A libpq URI that lists both nodes and keeps the one that takes writes,
  // as the stations' names do; without a keyed file.
  std::string Server() const;
  // The port of the node that takes writes, as a station finds it; empty
  // when none does within 5 s.
  std::string Primary() const;

  std::string dir_, monitor_, node1_, node2_;
  // Where the stations reach each node: 127.0.0.1, or its address on a
  // network of namespaces (the formation's DIR/network).
  std::string host1_ = "127.0.0.1", host2_ = "127.0.0.1";
  TempDir scratch_;
};

}  // namespace pairtest
