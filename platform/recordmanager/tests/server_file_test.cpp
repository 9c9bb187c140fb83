// Keyed files on the PostgreSQL server: names, creating and opening, and
// what the server answers that is not a keyed file of ours.
#include <gtest/gtest.h>

#include "platform/recordmanager/postgres/pg_name.h"
#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/tests/rm_test_support.h"

namespace {

using namespace rm;
using rmtest::Address;
using rmtest::Station;

// Each case's name goes through pg::ParseServerName. An accepted name has its file parameter
// removed and everything else kept as written. A refused name has no file, an empty one, a hyphen,
// a percent-escape, a repeated file, or 49 characters where 48 pass.
TEST(ServerNames, FileIsTakenOutAndTheRestGoesToLibpqUnchanged) {
  struct Case {
    const char* name;
    // The check below reads only the first character, so any case whose connection is empty
    // expects ParseServerName to report a problem.
    const char* connection;  // "" when refused
    const char* file;
  };
  const Case cases[] = {
      {"postgresql://depot-db/shipping?file=addresses", "postgresql://depot-db/shipping", "addresses"},
      {"postgresql:///shipping?host=/run/postgresql&port=5432&file=addresses",
       "postgresql:///shipping?host=/run/postgresql&port=5432", "addresses"},
      {"postgres://u@h/db?file=A_1&sslmode=require", "postgres://u@h/db?sslmode=require", "A_1"},
      {"postgresql://h/db", "", ""},
      {"postgresql://h/db?file=", "", ""},
      {"postgresql://h/db?file=a-b", "", ""},
      {"postgresql://h/db?file=a%20b", "", ""},
      {"postgresql://h/db?file=a&file=b", "", ""},
      {"postgresql://h/db?file=abcdefghijabcdefghijabcdefghijabcdefghijabcdefghi", "", ""},  // 49
      {"postgresql://h/db?file=abcdefghijabcdefghijabcdefghijabcdefghijabcdefgh",
       "postgresql://h/db", "abcdefghijabcdefghijabcdefghijabcdefghijabcdefgh"},  // 48
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pg::ServerName out;
    const std::string problem = pg::ParseServerName(c.name, out);
    if (*c.connection == '\0') {
      EXPECT_NE(problem, "");
    } else {
      EXPECT_EQ(problem, "");
      EXPECT_EQ(out.connection, c.connection);
      EXPECT_EQ(out.file, c.file);
    }
  }
  // Only the postgres and postgresql schemes followed by "://" at the very start count as server
  // names; a single slash or a path prefix does not.
  EXPECT_TRUE(IsServerName("postgres://x/y?file=z"));
  EXPECT_FALSE(IsServerName("postgresql:/x"));
  EXPECT_FALSE(IsServerName("./postgresql://x"));
  // NameForPeople masks the password both in the user part and in a password query parameter, and
  // leaves the file parameter readable.
  EXPECT_EQ(NameForPeople("postgresql://clerk:s3cret@db/ship?password=x&file=a"),
            "postgresql://clerk:***@db/ship?password=***&file=a");
}

// Every unusable name answers kFileNotFound, and the pg_namespace count afterwards shows that the
// failed Open left no schema behind.
TEST(ServerFiles, MissingOrBadlyNamedAnswers12AndIsNotCreated) {
  auto manager = MakeRecordManager();
  Station s(*manager);
  const std::string name = pgtest::FreshName("missing");
  EXPECT_EQ(s.Open(name), kFileNotFound);
  EXPECT_EQ(s.Open(pgtest::Uri()), kFileNotFound);                       // no file parameter
  EXPECT_EQ(s.Open(pgtest::Uri() + "&file=bad-name"), kFileNotFound);    // a bad one
  // A database that does not exist is reported as a missing file rather than as an I/O error.
  EXPECT_EQ(s.Open(pgtest::Uri(pgtest::SocketDir(), "no_such_database") + "&file=a"), kFileNotFound);
  std::string exists;
  ASSERT_EQ(pgtest::Sql(pgtest::Uri(), "SELECT count(*) FROM pg_namespace WHERE nspname = '" +
                                           pgtest::FileOf(name) + "'",
                        &exists),
            "");
  EXPECT_EQ(exists, "0");
  // No server listening: the connection cannot be made within the name's wait.
  rmtest::TempDir nowhere;
  // No server listens in a fresh temporary directory, so with wait=1 the connection attempt ends
  // in kIoError rather than kFileNotFound.
  EXPECT_EQ(s.Open(pgtest::Uri(nowhere.path().string()) + "&file=a&wait=1"), kIoError);
}

TEST(ServerFiles, CreateRefusesATakenNameAndABadDefinition) {
  const std::string name = pgtest::FreshName("taken");
  rmtest::MakeAddressFile(name, {Address("1")});
  // The taken name is refused with kFileExists; the Open and Get below show its record is still
  // readable afterwards.
  EXPECT_EQ(CreateKeyedFile(name, AddressFileDefinition()), kFileExists);
  // The key at offset 8 with length 3 ends at byte 11, past the 10-byte record, so the definition
  // is refused as kNotKeyedFile.
  EXPECT_EQ(CreateKeyedFile(pgtest::FreshName("bad"), FileDefinition{10, {{8, 3, false}}}), kNotKeyedFile);
  EXPECT_EQ(CreateKeyedFile(pgtest::Uri(pgtest::SocketDir(), "no_such_database") + "&file=a",
                            AddressFileDefinition()),
            kFileNotFound);
  auto manager = MakeRecordManager();
  Station s(*manager);
  ASSERT_EQ(s.Open(name), kOk);
  EXPECT_EQ(s.Get(kGetFirst), kOk);
}

TEST(ServerFiles, WhatIsNotAKeyedFileOfOursAnswers30AndStaysAsItWas) {
  struct Bad {
    const char* name;
    const char* sql;  // %s: the schema; run after creating a keyed file, unless it creates the schema itself
    bool create;
  };
  const Bad bad[] = {
      {"an empty schema", "CREATE SCHEMA %s", false},
      {"other tables", "CREATE SCHEMA %s; CREATE TABLE %s.t (a int); INSERT INTO %s.t VALUES (1)", false},
      {"a key outside the record", "UPDATE %s.keyed_file_key SET key_offset = 112 WHERE key_number = 1", true},
      {"no definition row", "DELETE FROM %s.keyed_file", true},
      {"a missing index", "DROP INDEX %s.record_key1", true},
      {"a key's index under another name", "ALTER INDEX %s.record_key1 RENAME TO by_name", true},
      {"a key's index on another table",
       "DROP INDEX %s.record_key1; CREATE TABLE %s.other (k bytea); CREATE INDEX record_key1 ON %s.other (k)", true},
      {"a later format", "UPDATE %s.keyed_file SET format_version = 2", true},
      {"a missing column", "ALTER TABLE %s.record DROP COLUMN s1", true},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    const std::string name = pgtest::FreshName("bad");
    // The schema is quoted because pgtest::FileOf returns the bare schema name for the file.
    const std::string schema = "\"" + pgtest::FileOf(name) + "\"";
    if (b.create) rmtest::MakeAddressFile(name, {Address("1")});
    std::string sql = b.sql;
    // Every "%s" is replaced, so statements that touch the schema several times all name the same
    // one.
    for (std::size_t at; (at = sql.find("%s")) != std::string::npos;) sql.replace(at, 2, schema);
    ASSERT_EQ(pgtest::Sql(pgtest::Uri(), sql), "");
    auto manager = MakeRecordManager();
    Station s(*manager);
    EXPECT_EQ(s.Open(name), kNotKeyedFile);
    // After a refused Open the station holds no file, so Get answers kNotOpen.
    EXPECT_EQ(s.Get(kGetFirst), kNotOpen);
  }
}

// The station's connection and its statements outlive a Close; the next
// Open still sees the file as it then stands.
TEST(ServerFiles, TheKeptConnectionSeesTheFileAsItNowStands) {
  const std::string name = pgtest::FreshName("kept");
  // The application_name tags this station's session, so the pg_stat_activity query in sessions
  // lists only its process ids.
  const std::string application = "kept_" + pgtest::FileOf(name);
  const std::string station = name + "&application_name=" + application;
  const std::string schema = "\"" + pgtest::FileOf(name) + "\"";
  const std::string sessions = "SELECT string_agg(pid::text, ' ') FROM pg_stat_activity WHERE application_name = '" +
                               application + "'";
  auto manager = MakeRecordManager();
  Station s(*manager);
  const auto reopen = [&](const std::string& sql) {
    s.Close();
    // The station is closed before each change. client_min_messages is raised so that the notices
    // from DROP ... CASCADE do not show up in the result.
    ASSERT_EQ(pgtest::Sql(pgtest::Uri(), "SET client_min_messages = warning; " + sql), "");
  };
  rmtest::MakeAddressFile(name, {Address("1", "ACME", "one")});
  ASSERT_EQ(s.Open(station), kOk);
  ASSERT_EQ(s.Get(kGetFirst), kOk);
  std::string first;
  ASSERT_EQ(pgtest::Sql(pgtest::Uri(), sessions, &first), "");

  reopen("DROP SCHEMA " + schema + " CASCADE");
  EXPECT_EQ(s.Open(station), kFileNotFound);

  // Replaced by a file of the same definition: its records, and changes work.
  rmtest::MakeAddressFile(name, {Address("2", "BOLT", "two")});
  ASSERT_EQ(s.Open(station), kOk);
  ASSERT_EQ(s.Get(kGetFirst), kOk);
  // Address pads the customer number to six right-aligned characters, so "2" reads back as "
  // 2".
  EXPECT_EQ(s.CustNo(), "     2");
  EXPECT_EQ(s.Put(kUpdate, Address("2", "BOLT", "changed")), kOk);
  EXPECT_EQ(s.Put(kInsert, Address("3", "CRANE", "three")), kOk);
  EXPECT_EQ(s.Get(kGetLast), kOk);
  EXPECT_EQ(s.CustNo(), "     3");

  // Replaced by one of another definition: the new one's records.
  reopen("DROP SCHEMA " + schema + " CASCADE");
  // Here the record is 50 bytes with a single key over its first six bytes, which is the "000009"
  // prefix inserted below.
  ASSERT_EQ(CreateKeyedFile(name, FileDefinition{50, {{0, 6, false}}}), kOk);
  {
    // This station opens by the untagged name and is closed at the end of its block, so its
    // session never shows up in the process-id list compared at the end.
    Station other(*manager, 50);
    ASSERT_EQ(other.Open(name), kOk);
    ASSERT_EQ(other.Put(kInsert, "000009" + std::string(44, 'x')), kOk);
  }
  Station wide(*manager, 50);
  // wide opens by the tagged name and reads the record that other inserted, under the new 50-byte
  // definition.
  ASSERT_EQ(wide.Open(station), kOk);
  ASSERT_EQ(wide.Get(kGetFirst), kOk);
  EXPECT_EQ(wide.Record(), "000009" + std::string(44, 'x'));
  EXPECT_EQ(wide.Put(kInsert, "000010" + std::string(44, 'y')), kOk);
  wide.Close();

  // Replaced by what is no keyed file.
  reopen("DROP SCHEMA " + schema + " CASCADE; CREATE SCHEMA " + schema);
  // A schema with nothing in it is refused as kNotKeyedFile, not as a missing file.
  EXPECT_EQ(s.Open(station), kNotKeyedFile);

  std::string last;
  ASSERT_EQ(pgtest::Sql(pgtest::Uri(), sessions, &last), "");
  // Equal process-id lists before and after show that each reopen reused the first session instead
  // of connecting again.
  EXPECT_EQ(last, first) << "the station connected again";
}

TEST(ServerFiles, PermissionsOfTheRoleAreRespected) {
  const std::string name = pgtest::FreshName("guarded");
  const std::string file = pgtest::FileOf(name);
  rmtest::MakeAddressFile(name, {Address("1")});
  // A role that may read the keyed file but not change it, and one that may
  // not even read it.
  const std::string reader = "reader_" + file, stranger = "stranger_" + file;
  // The reader gets USAGE and SELECT; the stranger gets USAGE only, so it can find the schema but
  // cannot read its tables.
  ASSERT_EQ(pgtest::Sql(pgtest::Uri(), "CREATE ROLE " + reader + " LOGIN; CREATE ROLE " + stranger + " LOGIN; " +
                                           "GRANT USAGE ON SCHEMA \"" + file + "\" TO " + reader + ", " + stranger +
                                           "; GRANT SELECT ON ALL TABLES IN SCHEMA \"" + file + "\" TO " + reader),
            "");
  const auto as = [&](const std::string& role) {
    std::string n = name;
    // The name from FreshName is taken to contain "user=postgres", which is 13 characters long and
    // is swapped for the given role.
    n.replace(n.find("user=postgres"), 13, "user=" + role);
    return n;
  };
  auto manager = MakeRecordManager();
  Station s(*manager);
  EXPECT_EQ(s.Open(as(stranger)), kAccessDenied);
  ASSERT_EQ(s.Open(as(reader)), kOk);
  ASSERT_EQ(s.Get(kGetFirst), kOk);
  // The reader's read succeeds, but an insert and a delete are both refused with kAccessDenied.
  EXPECT_EQ(s.Put(kInsert, Address("2")), kAccessDenied);
  EXPECT_EQ(s.Call(kDelete), kAccessDenied);
  // A role that does not exist also answers kAccessDenied, not kFileNotFound.
  EXPECT_EQ(s.Open(as("nobody_at_all")), kAccessDenied);
}

}  // namespace
