// A keyed-file name that lists both nodes of a pair reaches whichever is
// primary: rmutil creates, loads and reads the file through it, the engine
// switches the primary over to the other node, and the same name reaches the
// new primary, with every record there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/server_pair/pair_fixture.h"

namespace {

class ServerPair : public pairtest::PairTest {
 protected:
  RunResult Rmutil(const std::vector<std::string>& args) { return Run(CommandLine(RMUTIL_PATH, args)); }
  // An address file on the pair, through a name that lists both nodes.
  std::string PairName() { return Server() + "&file=pair_" + std::to_string(::getpid()); }
  std::string Csv(const std::string& name, const std::string& rows) {
    std::ofstream(scratch_.File(name)) << "CustNo,Name,AbbrevName,Address1,Address2,City,State,Zip,CreditCode\r\n" << rows;
    return scratch_.File(name);
  }
};

TEST_F(ServerPair, ANameWithBothNodesFollowsAPlannedSwitchover) {
  const std::string name = PairName();
  const std::string before = Primary();
  ASSERT_FALSE(before.empty());

  RunResult r = Rmutil({"create", name});
  ASSERT_EQ(r.exit, 0) << r.err;
  r = Rmutil({"import-csv", name, Csv("a.csv", "1001,ACME CORP,ACME,1 MAIN ST,,SPRINGFIELD,IL,62701,1\r\n"
                                               "1002,BOLT INC,BOLT,2 ELM ST,,DECATUR,IL,62521,2\r\n")});
  ASSERT_EQ(r.exit, 0) << r.err;
  r = Rmutil({"stat", name});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.out.find("records: 2\n"), std::string::npos) << r.out;

  const auto start = std::chrono::steady_clock::now();
  r = Script("switchover");
  ASSERT_EQ(r.exit, 0) << r.err;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string after = Primary();
  EXPECT_NE(after, before);
  std::printf("switchover: primary on port %s, then on port %s, %.1f s\n", before.c_str(), after.c_str(), seconds);

  // The same name: the records are on the new primary, and it takes writes.
  r = Rmutil({"stat", name});
  ASSERT_EQ(r.exit, 0) << r.err;
  EXPECT_NE(r.out.find("records: 2\n"), std::string::npos) << r.out;
  r = Rmutil({"import-csv", name, Csv("b.csv", "1003,CRANE LTD,CRANE,3 OAK ST,,PEORIA,IL,61602,1\r\n")});
  ASSERT_EQ(r.exit, 0) << r.err;
  r = Rmutil({"export-csv", name});
  ASSERT_EQ(r.exit, 0) << r.err;
  for (const char* custNo : {"1001,", "1002,", "1003,"}) EXPECT_NE(r.out.find(custNo), std::string::npos) << r.out;
}

}  // namespace
