// Server names as messages and logs show them: every password that libpq
// finds in a name is gone, and libpq reads everything else of the shown name
// as it reads the name. libpq's own reading (PQconninfoParse) is the judge.
#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "platform/recordmanager/postgres/pg_name.h"

namespace {

using Options = std::map<std::string, std::string>;

// What libpq reads of a connection string or URI; nothing when it refuses
// it, and then `refusal` takes libpq's words.
std::optional<Options> LibpqReads(const std::string& connection, std::string* refusal = nullptr) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(connection.c_str(), &error);
  if (options == nullptr) {
    if (refusal != nullptr && error != nullptr) *refusal = error;
    PQfreemem(error);
    return std::nullopt;
  }
  Options read;
  for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o)
    if (o->val != nullptr) read[o->keyword] = o->val;
  PQconninfoFree(options);
  return read;
}

bool IsSecret(const std::string& keyword) { return keyword == "password" || keyword == "sslpassword"; }

// Each URI delimiter in a password, raw where libpq takes it raw and
// percent-encoded where it does not; the keyword form's quotes, escapes and
// blanks; a database name that is a connection string of its own. "refused"
// marks a name libpq cannot read: whatever was meant as a password is gone
// all the same, from the name and from libpq's words of refusal, which may
// quote it. Every password here holds "S3".
TEST(NameForPeople, NoPasswordLibpqFindsIsShownAndTheRestReadsAsBefore) {
  const struct {
    std::string name, shown;
    bool refused = false;
    // libpq reads less of the password than was meant (it ends the user
    // part at the first '@' or '/'), or takes the name for a file's: the
    // whole of what was meant is gone, and the rest may read otherwise.
    bool meant = false;
  } cases[] = {
      // The user part ends at the first '@' or '/'.
      {"postgresql://qclerk:se?cret@/shipping?host=/run/postgresql", "postgresql://qclerk:***@/shipping?host=/run/postgresql"},
      {"postgresql://u:S3#CR@h/db", "postgresql://u:***@h/db"},
      {"postgresql://u:S3:C:R@h/db", "postgresql://u:***@h/db"},
      {"postgresql://u:S3&C=R?x@h/db?port=5433", "postgresql://u:***@h/db?port=5433"},
      {"postgres://u:S3+C R\t@h:5432,h2:5433/db", "postgres://u:***@h:5432,h2:5433/db"},
      {"postgresql://u:S3'C\"R\\@h/db", "postgresql://u:***@h/db"},
      {"postgresql://u:S3%2FC%40R%3F%25@h/db", "postgresql://u:***@h/db"},
      {"postgresql://u:S3@CR@h/db", "postgresql://u:***@h/db", false, true},  // libpq's password is "S3"
      {"postgresql://:S3CR@h/db", "postgresql://:***@h/db"},
      {"postgresql://u:S3%zz@h/db", "postgresql://u:***@h/db", true},  // a bad escape
      {"postgresql://u:S3%00@h/db", "postgresql://u:***@h/db", true},
      // A '/' before any '@': no user part at all, as libpq reads it (a host
      // "u", a port "S3"), yet a password was meant.
      {"postgresql://u:S3/CR@h/db", "postgresql://u:***@h/db", false, true},
      {"postgresql://clerk:S3a/ssW@/db?host=/run/postgresql", "postgresql://clerk:***@/db?host=/run/postgresql", false, true},
      {"postgresql://clerk:S3@ssW@/db?host=/run/postgresql", "postgresql://clerk:***@/db?host=/run/postgresql", false, true},
      {"postgresql://u:S3?x/y@h/db?port=5", "postgresql://u:***@h/db?port=5", true, true},
      {"postgresql://u:S3/C?R@h/db?port=5&password=S3P", "postgresql://u:***@h/db?port=5&password=***", true, true},
      // Which '@' ends the user part nothing tells: the last one does, and
      // the name shows too little rather than a password.
      {"postgresql://u:S3/C@R@h/postgresql:%2F%2Fv:S3X@h2%2Fdb2?port=5", "postgresql://u:***@h2%2Fdb2?port=5", false, true},
      // A scheme libpq does not know (in capitals, or another's): a file's
      // name to libpq and to rmutil, a password to whoever wrote it.
      {"POSTGRESQL://clerk:S3CR@h/db?file=x", "POSTGRESQL://clerk:***@h/db?file=x", true, true},
      {"Postgres://clerk:S3@C/R@h/db?password=S3P", "Postgres://clerk:***@h/db?password=***", true, true},
      {"mysql://clerk:S3CR@h/db", "mysql://clerk:***@h/db", true, true},
      // An '@' among the parameters ends no user part.
      {"postgresql://h:5432/db?user=clerk@corp&port=5", "postgresql://h:5432/db?user=clerk@corp&port=5"},
      {"postgresql://[::1]:5432/db?user=a@b", "postgresql://[::1]:5432/db?user=a@b"},
      // Parameters: each to the next '&', its keyword to the first '='.
      {"postgresql://[::1]:5432/db?password=S3?C#R&sslpassword=K3Y%26Y",
       "postgresql://[::1]:5432/db?password=***&sslpassword=***"},
      {"postgresql://[fe80::1?x]/db?password=S3CR", "postgresql://[fe80::1?x]/db?password=***"},
      {"postgresql://h/db?pass%77ord=S3CR&port=5", "postgresql://h/db?pass%77ord=***&port=5"},
      {"postgresql://h/db?password=S3A&password=S3B", "postgresql://h/db?password=***&password=***"},
      {"postgresql://h?password=S3+C%20R", "postgresql://h?password=***"},
      {"postgresql://h/db?password=S3=CR", "postgresql://h/db?password=***", true},
      {"postgresql://h/db?PASSWORD=S3CR", "postgresql://h/db?PASSWORD=***", true},
      {"postgresql://h[/db?password=S3CR", "postgresql://h[/db?password=***"},
      {"postgresql://[::1/db?password=S3CR", "postgresql://[::1/db?password=***", true},
      {"postgresql://u:@h/db?password=", "postgresql://u:@h/db?password="},
      // A database that is a connection string of its own: libpq reads it
      // as the name, and a server quotes it when it knows no such database.
      {"postgresql://h/db?dbname=host%3Dh2%20password%3DS3CR",
       "postgresql://h/db?dbname=host%3Dh2 password%3D***"},
      {"postgresql://h/postgresql:%2F%2Fu:S3CR@h2%2Fdb2", "postgresql://h/postgresql://u:***@h2/db2"},
      {"postgresql://h/host=h2 password='S3 CR'", "postgresql://h/host=h2 password='***'"},
      // The keyword = value form.
      {"host=h password=S3CR dbname=db", "host=h password=*** dbname=db"},
      {"host=h password = 'S3 C=R' dbname=db", "host=h password = '***' dbname=db"},
      {"host=h password=\t'it\\'s S3CR'", "host=h password=\t'***'"},
      {"password=S3\\ C\\'R host=h", "password=*** host=h"},
      {"password=S3CR\nsslpassword=K3Y port=5", "password=***\nsslpassword=*** port=5"},
      {"host=h password=S3?C#R/@:&=%+ dbname=db", "host=h password=*** dbname=db"},
      {"host=h password='it''s S3CR' dbname=db", "host=h password='***' dbname=db", true},
      {"host=h password='S3CR", "host=h password='***'", true},
      {"host=h PASSWORD=S3CR", "host=h PASSWORD=***", true},
      {"host=h password=", "host=h password="},
      {"host=h dbname='postgresql://u:S3CR@h2/db?password=S3CR'", "host=h dbname='postgresql://u:***@h2/db?password=***'"},
      {"host=h dbname='host=h2 password=\\'S3 CR\\''", "host=h dbname='host=h2 password=\\'***\\''"},
      // Names without a password stay as they are.
      {"postgresql://clerk@db:5432/ship?sslmode=require", "postgresql://clerk@db:5432/ship?sslmode=require"},
      {"host=h dbname='my db' user=clerk", "host=h dbname='my db' user=clerk"},
      {"/srv/na/pass word=x/ADDRESS.DAT", "/srv/na/pass word=x/ADDRESS.DAT", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shown = rm::pg::NameForPeople(c.name);
    EXPECT_EQ(shown, c.shown);
    std::string refusal;
    const std::optional<Options> read = LibpqReads(c.name, &refusal);
    ASSERT_EQ(!read, c.refused);
    if (!read) {
      // libpq may quote a piece of a password it cut at a delimiter.
      const std::string told = rm::pg::WithoutPasswordsOf(c.name, refusal);
      EXPECT_EQ(told.find("S3"), std::string::npos) << told;
      for (const std::string_view piece : {"x/y", "C?R", "CR@h"}) EXPECT_EQ(told.find(piece), std::string::npos) << told;
      continue;
    }
    if (c.meant) continue;
    const std::optional<Options> readShown = LibpqReads(shown);
    ASSERT_TRUE(readShown);
    Options expected;
    for (const auto& [keyword, value] : *read) {
      if (IsSecret(keyword) && !value.empty()) {
        EXPECT_EQ(shown.find(value), std::string::npos) << keyword << " " << value;
        expected[keyword] = "***";
      } else {
        expected[keyword] = keyword == "dbname" ? rm::pg::NameForPeople(value) : value;
      }
    }
    EXPECT_EQ(*readShown, expected);
  }
}

// A password holding any two of the URI's delimiters, the user part ended
// where libpq ends it or not: nothing of it is shown, and the rest of the
// name is shown as it is.
TEST(NameForPeople, NoDelimitersInAPasswordLeaveAPieceOfItShown) {
  constexpr std::string_view kDelimiters = "@/?#:&=[],+ ";
  for (const char a : kDelimiters)
    for (const char b : kDelimiters) {
      const std::string password = std::string("S3") + a + "X" + b + "Y";
      for (const std::string& rest : {std::string("h/db?port=5&user=a@b"), std::string("/db?host=/run/pg"),
                                      std::string("h:5432,h2?file=x")}) {
        const std::string name = "postgresql://clerk:" + password + "@" + rest;
        EXPECT_EQ(rm::pg::NameForPeople(name), "postgresql://clerk:***@" + rest) << name;
      }
    }
}

// A password holding a '?' or a '&' does not move where the name's own
// parameters begin: libpq gets the password whole, and the keyed file's
// name and the program's name go where libpq reads them.
TEST(NameForPeople, OurParametersAreFoundWhereLibpqFindsTheParameters) {
  const struct {
    std::string name, connection, file;
  } cases[] = {
      {"postgresql://qclerk:se?cret@/shipping?host=/run/postgresql&file=nosuch",
       "postgresql://qclerk:se?cret@/shipping?host=/run/postgresql", "nosuch"},
      {"postgresql://u:a?b&file=c@h/db?file=x", "postgresql://u:a?b&file=c@h/db", "x"},
      {"postgresql://u:a?b@h?file=x&port=5", "postgresql://u:a?b@h?port=5", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rm::pg::ServerName out;
    ASSERT_EQ(rm::pg::ParseServerName(c.name, out), "");
    EXPECT_EQ(out.connection, c.connection);
    EXPECT_EQ(out.file, c.file);
    const std::optional<Options> read = LibpqReads(rm::pg::WithFallbackApplicationName(out.connection, "rmutil"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->at("fallback_application_name"), "rmutil");
    EXPECT_EQ(read->at("password"), LibpqReads(out.connection)->at("password"));
    EXPECT_EQ(read->count("dbname"), LibpqReads(out.connection)->count("dbname"));
  }
}

}  // namespace
