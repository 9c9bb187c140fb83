// A depot's stations reach the server over its network: the link is
// encrypted and the server proves who it is with a certificate of the
// depot's own CA. The private server (tests/support/pg_tls_server.sh) takes
// TLS only, a password or a client certificate; rmutil and the record
// manager must work through verify-full and be refused, with the reason on
// one line and no secret in it, by anything weaker or wrong.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "link_support.h"
#include "platform/recordmanager/record_manager.h"
#include "record/address_record.h"
#include "tests/support/record_station.h"
#include "tests/support/temp_dir.h"

namespace {

using linktest::Lines;
using linktest::RunResult;

// A file's text without the line ends it closes with.
std::string TextOf(const std::string& path) {
  std::string text = ReadBytes(path);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

class ServerTls : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = linktest::ServerDir("NA_TEST_PG_TLS_DIR");
    port_ = linktest::Port(dir_);
    password_ = TextOf(dir_ + "/teller.password");
    ASSERT_FALSE(password_.empty());
    // As a station keeps it: outside the name, where libpq looks for it.
    ::setenv("PGPASSWORD", password_.c_str(), 1);
  }

  // A name on the TLS server: `who@host`, then the query's own parameters.
  std::string Name(const std::string& who, const std::string& host, const std::string& query) {
    static int serial = 0;
    return "postgresql://" + who + "@" + host + ":" + port_ + "/na_test?" + query + "&file=tls_" +
           std::to_string(::getpid()) + "_" + std::to_string(++serial);
  }
  std::string Tls(const std::string& name) { return dir_ + "/tls/" + name; }
  std::string VerifyFull(const std::string& ca = "ca.crt") { return "sslmode=verify-full&sslrootcert=" + Tls(ca); }
  std::string ClientCertificate() {
    return VerifyFull() + "&sslcert=" + Tls("clerk.crt") + "&sslkey=" + Tls("clerk.key");
  }

  RunResult Rmutil(const std::vector<std::string>& args) { return linktest::Rmutil(args, scratch_.path().string()); }

  // Creates the file, loads two addresses and shows them, through rmutil,
  // then reads one through the record manager.
  void WorksThroughRmutilAndTheRecordManager(const std::string& name) {
    const RunResult created = Rmutil({"create", name});
    ASSERT_EQ(created.exit, 0) << created.err;
    std::ofstream(scratch_.File("in.csv"))
        << "CustNo,Name,AbbrevName,Address1,Address2,City,State,Zip,CreditCode\r\n"
           "1001,ACME CORP,ACME,1 MAIN ST,,SPRINGFIELD,IL,62701,1\r\n"
           "1002,BOLT INC,BOLT,2 ELM ST,,DECATUR,IL,62521,2\r\n";
    const RunResult imported = Rmutil({"import-csv", name, scratch_.File("in.csv")});
    ASSERT_EQ(imported.exit, 0) << imported.err;
    const RunResult stat = Rmutil({"stat", name});
    EXPECT_EQ(stat.exit, 0) << stat.err;
    EXPECT_NE(stat.out.find("records: 2\n"), std::string::npos) << stat.out;

    auto manager = rm::MakeRecordManager();
    RecordStation file(*manager);
    ASSERT_EQ(file.Open(name), rm::kOk);
    EXPECT_EQ(file.Get(rm::kGetEqual, 0, "  1002"), rm::kOk);
    EXPECT_EQ(file.Name().substr(0, 8), "BOLT INC");
    file.Close();
  }

  std::string dir_, port_, password_;
  TempDir scratch_;
};

TEST_F(ServerTls, VerifyFullWithTheDepotsCaCarriesTheFile) {
  WorksThroughRmutilAndTheRecordManager(Name("teller", "localhost", VerifyFull()));
}

TEST_F(ServerTls, ClientCertificateInPlaceOfAPassword) {
  ::unsetenv("PGPASSWORD");
  WorksThroughRmutilAndTheRecordManager(Name("clerk", "localhost", ClientCertificate()));
}

TEST_F(ServerTls, WeakerOrWrongLinksAreRefusedWithTheReasonOnOneLine) {
  struct Case {
    const char* what;
    std::string name;
    int status;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a CA that did not sign the server's certificate", Name("teller", "localhost", VerifyFull("other-ca.crt")), 2,
       "certificate verify failed"},
      {"a host name the certificate does not carry", Name("teller", "127.0.0.1", VerifyFull()), 2,
       "does not match host name \"127.0.0.1\""},
      {"a plain connection", Name("teller", "localhost", "sslmode=disable"), 2, "no encryption"},
      {"a plain connection with the password in the name",
       Name("teller:" + password_, "localhost", "sslmode=disable"), 2, "no encryption"},
      {"the certificate role without its certificate", Name("clerk", "localhost", VerifyFull()), 46,
       "certificate"},
  };
  const std::string key = TextOf(Tls("clerk.key"));
  const std::string keyLine = Lines(key).at(1);  // a line of the key's own bytes
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult stat = Rmutil({"stat", c.name});
    EXPECT_EQ(stat.exit, 1);
    ASSERT_EQ(Lines(stat.err).size(), 1u) << stat.err;
    EXPECT_NE(stat.err.find("(status " + std::to_string(c.status) + ")"), std::string::npos) << stat.err;
    EXPECT_NE(stat.err.find(c.reason), std::string::npos) << stat.err;
    EXPECT_EQ(stat.err.find(password_), std::string::npos) << stat.err;
    EXPECT_EQ(stat.err.find(keyLine), std::string::npos) << stat.err;
    EXPECT_EQ(stat.err.find("PRIVATE KEY"), std::string::npos) << stat.err;

    auto manager = rm::MakeRecordManager();
    RecordStation file(*manager);
    EXPECT_EQ(file.Open(c.name), c.status);
  }
}

}  // namespace
