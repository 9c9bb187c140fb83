// A role that may create in the database (the right `rmutil create` needs)
// makes keyed files and puts objects of its own in their schemas, each
// noting when it runs. The database's owner (a superuser here, the worst
// case) then opens, reads, copies into and audits them: each file is refused
// with 30, the refusal names what was found, rmutil check lists it, and
// nothing of the role's runs in the owner's sessions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/tests/rm_test_support.h"
#include "tests/support/run_command.h"

namespace {

using namespace rm;
using rmtest::Address;
using rmtest::MakeAddressFile;
using rmtest::Station;

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// One foreign object: the SQL that plants it (%S the file's schema), run as
// the squatting role unless `asOwner`, and the words rmutil check and the
// refusal name it by.
struct Foreign {
  const char* label;
  const char* sql;
  const char* named;
  bool asOwner = false;
};

void PrintTo(const Foreign& f, std::ostream* out) { *out << f.label; }

// %S.note() and %S.fold(bytea) advance %S.ran when they run: the first
// when called, the second also when the planner folds it as a constant.
const std::vector<Foreign>& ForeignObjects() {
  static const std::vector<Foreign> all = {
      {"ViewInPlaceOfTheHead",
       "ALTER TABLE %S.keyed_file RENAME TO kept; CREATE VIEW %S.keyed_file AS SELECT * FROM %S.kept WHERE %S.note()",
       "view keyed_file"},
      {"ViewFoldedAtPlanning",
       "ALTER TABLE %S.keyed_file_key RENAME TO kept; "
       "CREATE VIEW %S.keyed_file_key AS SELECT * FROM %S.kept WHERE %S.fold('\\x00') IS NOT NULL",
       "view keyed_file_key"},
      {"StatementTrigger",
       "CREATE FUNCTION %S.fire() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN PERFORM %S.note(); RETURN NULL; END$$; "
       "CREATE TRIGGER squat AFTER INSERT ON %S.record FOR EACH STATEMENT EXECUTE FUNCTION %S.fire()",
       "trigger squat on record"},
      {"Rule", "CREATE RULE squat AS ON INSERT TO %S.record DO ALSO SELECT %S.note()", "rule squat on record"},
      {"RowPolicy",
       "ALTER TABLE %S.record ENABLE ROW LEVEL SECURITY; ALTER TABLE %S.record FORCE ROW LEVEL SECURITY; "
       "CREATE POLICY squat ON %S.record USING (%S.note())",
       "policy squat on record"},
      {"DefaultCallingAFunction",
       "ALTER TABLE %S.record ALTER COLUMN version SET DEFAULT (CASE WHEN %S.note() THEN 1 END)",
       "column version on record"},
      {"CheckCallingAFunction", "ALTER TABLE %S.record ADD CONSTRAINT squat CHECK (%S.note())",
       "constraint squat on record"},
      {"DomainForAColumn",
       "CREATE DOMAIN %S.bytes AS bytea CHECK (%S.note()); ALTER TABLE %S.record ALTER COLUMN data TYPE %S.bytes",
       "column data on record"},
      {"IndexOnAnExpression", "CREATE INDEX squat ON %S.record ((%S.fold(data)))", "index squat on record"},
      {"PartialIndex", "CREATE INDEX squat ON %S.record (k0) WHERE %S.fold(k0) IS NOT NULL", "index squat on record"},
      {"ExtraUniqueIndex", "CREATE UNIQUE INDEX squat ON %S.record (k1)", "index squat on record"},
      {"KeyIndexMadeOtherwise", "DROP INDEX %S.record_key0; CREATE UNIQUE INDEX record_key0 ON %S.record (k0 DESC)",
       "index record_key0 on record (altered)"},
      {"Statistics", "CREATE STATISTICS %S.squat ON (%S.fold(k0)), k1 FROM %S.record", "statistics squat on record"},
      {"ChildTable", "CREATE TABLE %S.kid () INHERITS (%S.record)", "table kid"},
      {"ForeignTableBeside", "CREATE TABLE %S.notes (x int)", "table notes"},
      {"ObjectOfAnotherOwner", "CREATE TABLE %S.planted (x int)", "table planted (owned by another role)", true},
  };
  return all;
}

class ServerForeignObjects : public ::testing::TestWithParam<Foreign> {
 protected:
  void SetUp() override {
    static std::atomic<int> serial{0};
    const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(++serial);
    database_ = "na_squat_" + tag;
    squatter_ = "squatter_" + tag;
    ASSERT_EQ(pgtest::Sql(pgtest::Uri(), "CREATE DATABASE " + database_), "");
    ASSERT_EQ(pgtest::Sql(pgtest::Uri(), "CREATE ROLE " + squatter_ + " LOGIN; GRANT CREATE ON DATABASE " +
                                             database_ + " TO " + squatter_),
              "");
  }
  void TearDown() override {
    pgtest::Sql(pgtest::Uri(), "DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)");
    pgtest::Sql(pgtest::Uri(), "DROP ROLE IF EXISTS " + squatter_);
  }

  std::string Uri(const std::string& role) const {
    return Replaced(pgtest::Uri(pgtest::SocketDir(), database_), "user=postgres", "user=" + role);
  }
  std::string Name(const std::string& role, const std::string& file) const { return Uri(role) + "&file=" + file; }
  std::string As(const std::string& role, const std::string& sql, std::string* value = nullptr) const {
    return pgtest::Sql(Uri(role), sql, value);
  }
  RunResult Rmutil(const std::vector<std::string>& args) {
    return RunCommand(CommandLine(RMUTIL_PATH, args), dir_.path().string(), "");
  }

  // A keyed file the squatter makes (with `records`), with `noting` its
  // noting functions beside it, then `sql` planted in it; everything
  // granted to everyone.
  void Squat(const std::string& file, const std::vector<std::string>& records, const Foreign& foreign,
             bool noting = true) {
    const RunResult created = Rmutil({"create", Name(squatter_, file)});
    ASSERT_EQ(created.exit, 0) << created.err;
    if (!records.empty()) {
      std::string lines;
      for (const std::string& r : records) lines += r + "\n";
      WriteBytes(dir_.File("records"), lines);
      const RunResult loaded = Rmutil({"load", Name(squatter_, file), dir_.File("records")});
      ASSERT_EQ(loaded.exit, 0) << loaded.err;
    }
    const std::string s = "\"" + file + "\"";
    if (noting) {
      ASSERT_EQ(As(squatter_, Replaced("CREATE SEQUENCE %S.ran; "
                                       "CREATE FUNCTION %S.note() RETURNS boolean LANGUAGE sql AS "
                                       "$$ SELECT pg_catalog.nextval('%S.ran') > 0 $$; "
                                       "CREATE FUNCTION %S.fold(bytea) RETURNS bytea LANGUAGE plpgsql IMMUTABLE AS "
                                       "$$ BEGIN PERFORM pg_catalog.nextval('%S.ran'); RETURN $1; END $$",
                                       "%S", s)),
                "");
    }
    ASSERT_EQ(As(squatter_, Replaced("GRANT USAGE ON SCHEMA %S TO PUBLIC; GRANT ALL ON ALL TABLES IN SCHEMA %S TO "
                                     "PUBLIC; GRANT ALL ON ALL SEQUENCES IN SCHEMA %S TO PUBLIC",
                                     "%S", s)),
              "");
    if (*foreign.sql != '\0') {
      ASSERT_EQ(As(foreign.asOwner ? "postgres" : squatter_, Replaced(foreign.sql, "%S", s)), "") << foreign.label;
    }
    // What planting ran (a check of the rows there, an index built) is forgotten.
    if (noting) {
      ASSERT_EQ(As(squatter_, "ALTER SEQUENCE " + s + ".ran RESTART"), "");
    }
  }
  // Whether anything planted in `file` has run.
  bool Ran(const std::string& file) const {
    std::string called;
    EXPECT_EQ(As("postgres", "SELECT is_called FROM \"" + file + "\".ran", &called), "");
    return called != "f";
  }

  std::string database_, squatter_;
  TempDir dir_;
};

TEST_P(ServerForeignObjects, TheOwnersSessionsRefuseTheFileAndRunNothingOfItsMaker) {
  const Foreign& f = GetParam();
  Squat("squat", {Address("10", "ACME"), Address("20", "BOLT")}, f);
  Squat("squat2", {}, f);
  const std::string file = Name("postgres", "squat"), empty = Name("postgres", "squat2");
  const std::string named = Replaced(f.named, " (altered)", "");

  {
    auto manager = MakeRecordManager(ChangeAuthor{"NA", "ann", "depot1"});
    Station s(*manager);
    EXPECT_EQ(s.Open(file), kNotKeyedFile);
    EXPECT_NE(manager->LastRefusal().find(f.named), std::string::npos) << manager->LastRefusal();
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"stat", file}, {"dump", file}, {"history", file}, {"history", file, "--prune-before",
                                                                                     "2999-01-01"}}) {
    const RunResult r = Rmutil(args);
    EXPECT_EQ(r.exit, 1) << args[0] << r.out;
    EXPECT_NE(r.err.find("status 30"), std::string::npos) << args[0] << r.err;
    EXPECT_NE(r.err.find(named), std::string::npos) << args[0] << r.err;
  }
  MakeAddressFile(dir_.File("src.dat"), {Address("30", "DOVE")});
  const RunResult copied = Rmutil({"copy", dir_.File("src.dat"), empty});
  EXPECT_NE(copied.exit, 0);
  EXPECT_NE(copied.err.find("status 30"), std::string::npos) << copied.err;
  // A create over the name touches nothing of what is there.
  EXPECT_NE(Rmutil({"create", file}).exit, 0);

  const RunResult check = Rmutil({"check", file});
  EXPECT_EQ(check.exit, 3) << check.err;
  EXPECT_NE(check.out.find("Schema: "), std::string::npos) << check.out;

  EXPECT_FALSE(Ran("squat"));
  EXPECT_FALSE(Ran("squat2"));
  std::string rows;
  ASSERT_EQ(As("postgres", "SELECT count(*) FROM \"squat2\".record", &rows), "");
  EXPECT_EQ(rows, "0");
}

INSTANTIATE_TEST_SUITE_P(Planted, ServerForeignObjects, ::testing::ValuesIn(ForeignObjects()),
                         [](const ::testing::TestParamInfo<Foreign>& f) { return std::string(f.param.label); });

// The squatter's file as it made it, and one made before the history or its
// token: each is its maker's own, and opens for the owner.
TEST_F(ServerForeignObjects, AFileOfItsMakersOwnOpensForEveryone) {
  for (const char* older : {"", "ALTER TABLE %S.change_history DROP COLUMN token, DROP COLUMN token_sequence",
                            "DROP TABLE %S.change_history"}) {
    SCOPED_TRACE(older);
    const std::string file = std::string("plain") + (*older == '\0' ? "" : older[0] == 'A' ? "_tokens" : "_history");
    Squat(file, {Address("10", "ACME")}, {"older", older, ""}, false);
    auto manager = MakeRecordManager(ChangeAuthor{"NA", "ann", "depot1"});
    Station s(*manager);
    ASSERT_EQ(s.Open(Name("postgres", file)), kOk) << manager->LastRefusal();
    EXPECT_EQ(s.Get(kGetEqual, 0, "    10"), kOk);
    const RunResult check = Rmutil({"check", Name("postgres", file)});
    EXPECT_EQ(check.out.find("Schema"), std::string::npos) << check.out << check.err;
  }
}

}  // namespace
