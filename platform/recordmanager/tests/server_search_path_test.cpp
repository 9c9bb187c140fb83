// A role that may create objects in public plants functions and operators
// there under the names of the built-in ones the server store's statements
// use, each fitting their arguments as well as the built-in or better, and
// each noting that it ran. Nothing of it may run in a station's session or
// in rmutil's, whatever search path the role's name or environment asks for,
// and every call must still answer as it would without them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/tests/rm_test_support.h"
#include "tests/support/run_command.h"

namespace {

using namespace rm;
using rmtest::Address;
using rmtest::Station;

// One planted object: what it stands in for, the SQL that makes it (%RAN%
// names the sequence it advances when it runs, %FN% a function of its own),
// and a query that reaches it when public is searched first.
struct Planted {
  std::string label;
  std::string create;
  std::string probe;
};

// Each runs, then answers as the built-in would, so that only its note
// tells that it ran. The note is a sequence's nextval, which a rollback of
// the statement around it does not undo.
constexpr const char* kNote = "SELECT pg_catalog.nextval('%RAN%'); ";

Planted Function(const std::string& signature, const std::string& returns, const std::string& builtin,
                 const std::string& probe) {
  return {signature,
          "CREATE FUNCTION public." + signature + " RETURNS " + returns + " LANGUAGE sql AS $$ " + kNote + "SELECT " +
              builtin + " $$",
          probe};
}

Planted Operator(const std::string& op, const std::string& left, const std::string& right, const std::string& returns,
                 const std::string& probe) {
  return {op + "(" + left + ", " + right + ")",
          "CREATE FUNCTION %FN%(" + left + ", " + right + ") RETURNS " + returns + " LANGUAGE sql AS $$ " + kNote +
              "SELECT $1 OPERATOR(pg_catalog." + op + ") $2 $$; CREATE OPERATOR public." + op + " (LEFTARG = " + left +
              ", RIGHTARG = " + right + ", FUNCTION = %FN%)",
          "SELECT " + probe};
}

// Every built-in function the statements call, and every operator they use
// on the types they use it on; some fit better than the built-in (a text
// argument for a literal, an oid beside a regclass), the others as well.
std::vector<Planted> PlantedObjects() {
  std::vector<Planted> all = {
      Function("convert_from(bytea, text)", "text", "pg_catalog.convert_from($1, $2::pg_catalog.name)",
               "SELECT convert_from('\\x41'::bytea, 'UTF8')"),
      Function("quote_ident(text)", "text", "pg_catalog.quote_ident($1)", "SELECT quote_ident('a')"),
      Function("to_regclass(text)", "regclass", "pg_catalog.to_regclass($1)", "SELECT to_regclass('pg_class')"),
      Function("pg_has_role(oid, text)", "boolean", "pg_catalog.pg_has_role($1, $2)",
               "SELECT pg_has_role(10::oid, 'USAGE')"),
      Function("current_setting(text)", "text", "pg_catalog.current_setting($1)",
               "SELECT current_setting('block_size')"),
      Function("now()", "timestamptz", "pg_catalog.now()", "SELECT now()"),
      {"count(*)",
       "CREATE FUNCTION %FN%_step(int8) RETURNS int8 LANGUAGE sql AS $$ SELECT $1 OPERATOR(pg_catalog.+) 1 $$; "
       "CREATE FUNCTION %FN%(int8) RETURNS int8 LANGUAGE sql AS $$ " +
           std::string(kNote) +
           "SELECT $1 $$; CREATE AGGREGATE public.count(*) (SFUNC = %FN%_step, STYPE = int8, FINALFUNC = %FN%, "
           "INITCOND = '0')",
       "SELECT count(*) FROM pg_class"},
      Operator("=", "oid", "regclass", "boolean", "1::oid = 'pg_class'::regclass"),
      Operator("=", "oid", "oid", "boolean", "1::oid = 2::oid"),
      Operator("=", "name", "text", "boolean", "'a'::name = 'a'::text"),
      Operator("=", "name", "name", "boolean", "'a'::name = 'a'::name"),
      Operator("=", "\"char\"", "\"char\"", "boolean", "'r'::\"char\" = 'r'::\"char\""),
      Operator("||", "text", "text", "text", "'a'::text || 'b'::text"),
      Operator("~", "text", "text", "boolean", "'a'::text ~ 'a'::text"),
      Operator("+", "int8", "int4", "int8", "1::int8 + 1::int4"),
      Operator("-", "int8", "int4", "int8", "1::int8 - 1::int4"),
      Operator("+", "int8", "int8", "int8", "1::int8 + 1::int8"),
  };
  for (const char* op : {"=", "<", ">", "<=", ">="}) {
    all.push_back(Operator(op, "bytea", "bytea", "boolean", "'\\x01'::bytea " + std::string(op) + " '\\x02'::bytea"));
    all.push_back(Operator(op, "int8", "int8", "boolean", "1::int8 " + std::string(op) + " 2::int8"));
  }
  return all;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// How the station's name and environment ask for a search path.
struct Asked {
  const char* label;
  const char* nameOptions;  // added to the name
  const char* pgoptions;    // PGOPTIONS, or null
  const char* path;         // the path a plain connection of that name and environment gets
};

void PrintTo(const Asked& asked, std::ostream* out) { *out << asked.label; }

const Asked kAsked[] = {
    {"TheDefaultPath", "", nullptr, "\"$user\", public"},
    {"TheNameAsksForPublicFirst", "&options=-c%20search_path%3Dpublic%2Cpg_catalog", nullptr, "public,pg_catalog"},
    {"TheEnvironmentAsksForPublicFirst", "", "-c search_path=public,pg_catalog", "public,pg_catalog"},
};

// A database of its own, with a clerk's role that may create schemas in it
// (to make keyed files) and a hostile role that may create in public, which
// has planted every object of PlantedObjects.
class ServerPlantedInPublic : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> serial{0};
    const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(++serial);
    database_ = "na_neighbours_" + tag;
    hostile_ = "hostile_" + tag;
    clerk_ = "clerk_" + tag;
    // A database of its own, so that what is planted in its public schema
    // reaches no other test's sessions.
    ASSERT_EQ(pgtest::Sql(pgtest::Uri(), "CREATE DATABASE " + database_), "");
    ASSERT_EQ(pgtest::Sql(pgtest::Uri(), "CREATE ROLE " + hostile_ + " LOGIN; CREATE ROLE " + clerk_ +
                                             " LOGIN; GRANT CREATE ON DATABASE " + database_ + " TO " + clerk_),
              "");
    ASSERT_EQ(Admin("GRANT CREATE ON SCHEMA public TO " + hostile_), "");
    planted_ = PlantedObjects();
    for (std::size_t i = 0; i < planted_.size(); ++i) {
      const std::string n = std::to_string(i);
      const std::string create = Replaced(Replaced(planted_[i].create, "%RAN%", "public.ran_" + n), "%FN%",
                                          "public.planted_" + n);
      ASSERT_EQ(As(hostile_, "CREATE SEQUENCE public.ran_" + n + "; GRANT USAGE ON SEQUENCE public.ran_" + n +
                                 " TO PUBLIC; " + create),
                "")
          << planted_[i].label;
    }
  }

  void TearDown() override {
    pgtest::Sql(pgtest::Uri(), "DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
    pgtest::Sql(pgtest::Uri(), "DROP ROLE IF EXISTS " + hostile_ + "; DROP ROLE IF EXISTS " + clerk_);
  }

  std::string Uri(const std::string& role) const {
    return Replaced(pgtest::Uri(pgtest::SocketDir(), database_), "user=postgres", "user=" + role);
  }
  std::string Admin(const std::string& sql, std::string* value = nullptr) const {
    return pgtest::Sql(Uri("postgres"), sql, value);
  }
  std::string As(const std::string& role, const std::string& sql, std::string* value = nullptr) const {
    return pgtest::Sql(Uri(role), sql, value);
  }
  // Which of the planted objects ran since the last Forget, by label.
  std::string Ran() const {
    std::string query;
    for (std::size_t i = 0; i < planted_.size(); ++i)
      query += std::string(query.empty() ? "" : " UNION ALL ") + "SELECT '" + planted_[i].label +
               "'::text AS label FROM public.ran_" + std::to_string(i) + " WHERE is_called";
    std::string ran;
    const std::string error = Admin("SELECT coalesce(string_agg(label, '; '), '') FROM (" + query + ") r", &ran);
    return error.empty() ? ran : error;
  }
  void Forget() const {
    std::string restart;
    for (std::size_t i = 0; i < planted_.size(); ++i)
      restart += "ALTER SEQUENCE public.ran_" + std::to_string(i) + " RESTART; ";
    ASSERT_EQ(Admin(restart), "");
  }

  std::string database_, hostile_, clerk_;
  std::vector<Planted> planted_;
};

// Each planted object is one a session would run, had it public first on
// its path: the table holds no case that proves nothing.
TEST_F(ServerPlantedInPublic, EachRunsWherePublicComesFirst) {
  for (const Planted& p : planted_) {
    SCOPED_TRACE(p.label);
    Forget();
    EXPECT_EQ(As(clerk_, "SET search_path = public, pg_catalog; " + p.probe), "");
    EXPECT_EQ(Ran(), p.label);
  }
}

// The station's and rmutil's sessions, their name and environment asking
// for a search path as the case says.
class ServerSearchPath : public ServerPlantedInPublic, public ::testing::WithParamInterface<Asked> {
 protected:
  void SetUp() override {
    ServerPlantedInPublic::SetUp();
    if (GetParam().pgoptions != nullptr) ::setenv("PGOPTIONS", GetParam().pgoptions, 1);
  }
  void TearDown() override {
    ::unsetenv("PGOPTIONS");
    ServerPlantedInPublic::TearDown();
  }

  // The keyed file `file` as the clerk names it.
  std::string Name(const std::string& file) const { return Uri(clerk_) + GetParam().nameOptions + "&file=" + file; }

  RunResult Rmutil(const std::vector<std::string>& args, const std::string& input = "") {
    return RunCommand(CommandLine(RMUTIL_PATH, args), dir_.path().string(), input);
  }

  TempDir dir_;
};

TEST_P(ServerSearchPath, NothingPlantedRunsInAStationsOrRmutilsSessions) {
  // A plain connection of the same name and environment gets the path the
  // case asks for.
  std::string path;
  ASSERT_EQ(pgtest::Sql(Uri(clerk_) + GetParam().nameOptions, "SHOW search_path", &path), "");
  ASSERT_EQ(path, GetParam().path);
  Forget();
  const std::string file = Name("addresses"), copied = Name("copied"), local = dir_.File("local.dat");
  const std::string input = dir_.File("in");
  // Duplicates of key 1, so that its reads name the insertion sequence too.
  const std::vector<std::string> records = {Address("30", "ACME", "c"), Address("10", "ACME", "a"),
                                            Address("20", "BOLT", "b")};
  std::string lines;
  for (const std::string& r : records) lines += r + "\n";
  WriteBytes(input, lines);
  const RunResult created = Rmutil({"create", file});
  ASSERT_EQ(created.exit, 0) << created.err;
  const RunResult loaded = Rmutil({"load", file, input});
  ASSERT_EQ(loaded.exit, 0) << loaded.err;

  {
    auto manager = MakeRecordManager(ChangeAuthor{"NA", "ann", "depot1"});
    Station s(*manager);
    EXPECT_EQ(s.Open(Name("nosuch")), kFileNotFound);
    ASSERT_EQ(s.Open(file), kOk);
    EXPECT_EQ(s.Call(kStat), kOk);
    ASSERT_EQ(s.Get(kGetEqual, 0, "    20"), kOk);
    EXPECT_EQ(s.Name().substr(0, 1), "b");
    EXPECT_EQ(s.Get(kGetEqualKeyOnly, 0, "    10"), kOk);
    EXPECT_EQ(s.Get(kGetGreaterOrEqual, 0, "    11"), kOk);
    EXPECT_EQ(s.CustNo(), "    20");
    EXPECT_EQ(s.Get(kGetNext, 0), kOk);
    EXPECT_EQ(s.CustNo(), "    30");
    EXPECT_EQ(s.Get(kGetPrevious, 0), kOk);
    EXPECT_EQ(s.CustNo(), "    20");
    // Key 1 in insertion order among duplicates, read ahead in pages.
    ASSERT_EQ(s.Call(kBeginRead), kOk);
    std::string order;
    for (int st = s.Get(kGetFirst, 1); st == kOk; st = s.Get(kGetNext, 1)) order += s.Name().substr(0, 1);
    EXPECT_EQ(order, "cab");
    for (int st = s.Get(kGetLast, 1); st == kOk; st = s.Get(kGetPrevious, 1)) order += s.Name().substr(0, 1);
    EXPECT_EQ(order, "cabbac");
    EXPECT_EQ(s.Call(kEndRead), kOk);
    EXPECT_EQ(s.Get(kGetLast, 0), kOk);
    EXPECT_EQ(s.CustNo(), "    30");

    EXPECT_EQ(s.Put(kInsert, Address("40", "ACME", "d")), kOk);
    ASSERT_EQ(s.Get(kGetEqual, 0, "    10"), kOk);
    EXPECT_EQ(s.Put(kUpdate, Address("10", "DOVE", "a2")), kOk);
    ASSERT_EQ(s.Get(kGetEqual, 0, "    30"), kOk);
    EXPECT_EQ(s.Call(kDelete), kOk);
    EXPECT_EQ(s.Put(kInsert, Address("20", "X", "dup")), kDuplicateKey);
    EXPECT_EQ(s.Close(), kOk);
    // Again, on the session kept with its statements prepared.
    ASSERT_EQ(s.Open(file), kOk);
    EXPECT_EQ(s.Get(kGetEqual, 0, "    40"), kOk);
    EXPECT_EQ(s.Close(), kOk);
  }

  const std::string expected = Address("10", "DOVE", "a2") + "\n" + Address("20", "BOLT", "b") + "\n" +
                               Address("40", "ACME", "d") + "\n";
  EXPECT_EQ(Rmutil({"dump", file}).out, expected);
  EXPECT_EQ(Rmutil({"dump", file, "--key", "1"}).out, Address("40", "ACME", "d") + "\n" + Address("20", "BOLT", "b") +
                                                          "\n" + Address("10", "DOVE", "a2") + "\n");
  EXPECT_NE(Rmutil({"stat", file}).out.find("records: 3\n"), std::string::npos);
  const RunResult check = Rmutil({"check", file});
  EXPECT_TRUE(check.exit == 0 || check.exit == 3) << check.err;
  EXPECT_EQ(Rmutil({"export-csv", file}).exit, 0);

  // Three loaded, then an insert, an update and a delete.
  const RunResult history = Rmutil({"history", file, "--csv"});
  EXPECT_EQ(history.exit, 0) << history.err;
  EXPECT_EQ(std::count(history.out.begin(), history.out.end(), '\n'), 1 + 6) << history.out;
  EXPECT_EQ(Rmutil({"history", file, "10", "--since", "2000-01-01"}).exit, 0);

  for (const auto& [from, to] : {std::pair{file, copied}, std::pair{file, local}}) {
    const RunResult copy = Rmutil({"copy", from, to});
    ASSERT_EQ(copy.exit, 0) << copy.err;
    EXPECT_EQ(Rmutil({"dump", to}).out, expected);
  }
  const RunResult back = Rmutil({"copy", local, Name("back")});
  ASSERT_EQ(back.exit, 0) << back.err;
  EXPECT_EQ(Rmutil({"dump", Name("back")}).out, expected);

  const RunResult pruned = Rmutil({"history", file, "--prune-before", "2999-01-01"});
  EXPECT_EQ(pruned.exit, 0) << pruned.err;
  EXPECT_EQ(Rmutil({"history", file, "--csv"}).out.find('\n'), history.out.find('\n')) << "only the header is left";

  EXPECT_EQ(Ran(), "");
}

std::string AskedName(const ::testing::TestParamInfo<Asked>& asked) { return asked.param.label; }

INSTANTIATE_TEST_SUITE_P(Asked, ServerSearchPath, ::testing::ValuesIn(kAsked), AskedName);

}  // namespace
