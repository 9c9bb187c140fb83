// Every operation through the record manager call on a keyed file on the
// PostgreSQL server, beside the same prepared statement issued directly
// through libpq on a connection of its own; both over the Unix socket, on
// keyed files of 1,000 and 1,000,000 records. The changes also run as
// they were before each wrote its history entry in its statement (the
// "Plain" ones), to show what the entry costs.
//
//   pg_recordmanager_bench --benchmark_enable_random_interleaving=true
//
// The first run builds the keyed files on the benchmark server (a minute or
// two); later runs find them there. Writes go to records of their own keys,
// which the benchmark removes again, so the files stay as built.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <array>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>

#include "bench_files.h"
#include "bench_server.h"
#include "platform/recordmanager/postgres/pg_connection.h"
#include "platform/recordmanager/postgres/pg_name.h"
#include "platform/recordmanager/postgres/pg_schema.h"
#include "platform/recordmanager/postgres/pg_statements.h"
#include "platform/recordmanager/record_manager.h"
#include "record/address_record.h"

namespace {

using namespace rm;

// The engine's statements prepared on a plain libpq connection, called as
// the engine calls them: binary parameters and results, one round trip each.
class DirectServer {
 public:
  explicit DirectServer(const std::string& name) {
    pg::ServerName server;
    pg::ParseServerName(name, server);
    conn_ = PQconnectdb(server.connection.c_str());
    std::string script;
    for (const auto& [statement, sql] : pg::AllStatements(server.file, AddressFileDefinition())) script += sql + ";";
    script += PlainChanges(pg::Schema(server.file));
    PGresult* r = PQexec(conn_, script.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok) throw std::runtime_error("cannot prepare the statements for " + name);
  }
  ~DirectServer() { PQfinish(conn_); }

  // The number of rows, -1 on an error; the record copied out as the
  // engine copies it.
  int RunLibpq(const std::string& statement, const pg::Parameters& p) {
    PGresult* r = PQexecPrepared(conn_, statement.c_str(), p.Count(), p.Values(), p.Lengths(), p.Formats(), 1);
    const int rows = PQresultStatus(r) == PGRES_TUPLES_OK ? PQntuples(r) : -1;
    if (rows > 0 && PQnfields(r) > sql::kDataColumn)
      data_.assign(PQgetvalue(r, 0, sql::kDataColumn), static_cast<std::size_t>(PQgetlength(r, 0, sql::kDataColumn)));
    PQclear(r);
    return rows;
  }
  PGconn* conn() { return conn_; }

 private:
  // The insert, update and delete of an address file without the history
  // entry, with the parameters of the engine's less the author and the
  // record before.
  static std::string PlainChanges(const std::string& s) {
    return "PREPARE plain_insert (bytea, bytea, bytea) AS WITH c AS (UPDATE " + s +
           ".keyed_file SET record_count = record_count + 1, last_sequence = last_sequence + 1 RETURNING "
           "last_sequence) INSERT INTO " +
           s + ".record (id, version, data, k0, k1, s1) SELECT last_sequence, 1, $1, $2, $3, last_sequence FROM c "
           "RETURNING id;"
           "PREPARE plain_update (bytea, bytea, bytea, int8, int8, boolean) AS WITH q AS (UPDATE " +
           s + ".keyed_file SET last_sequence = last_sequence + 1 WHERE $6 RETURNING last_sequence) UPDATE " + s +
           ".record SET version = version + 1, data = $1, k0 = $2, k1 = $3, s1 = CASE WHEN $6 THEN (SELECT "
           "last_sequence FROM q) ELSE s1 END WHERE id = $4 AND version = $5 RETURNING version, s1;"
           "PREPARE plain_delete (int8, int8) AS WITH d AS (DELETE FROM " +
           s + ".record WHERE id = $1 AND version = $2 RETURNING id) UPDATE " + s +
           ".keyed_file SET record_count = record_count - 1 WHERE EXISTS (SELECT 1 FROM d) RETURNING record_count;";
  }

  PGconn* conn_ = nullptr;
  std::string data_;
};

struct Env {
  Env(long recordCount) : records(recordCount) {
    name = rmbench::ServerKeyedFile("bench_" + std::to_string(records), records,
                                    [total = records](long n) { return rmbench::Record((n * 7919) % total, total, 0); });
    direct = std::make_unique<DirectServer>(name);
    block.fill(' ');
    key = name;
    if (Call(kOpen, 0) != kOk) throw std::runtime_error("cannot open " + name);
    std::mt19937 random(42);
    for (auto& k : lookups) k = rmbench::CustNo(static_cast<long>(random() % static_cast<unsigned>(records)));
  }
  int Call(std::int16_t operation, std::int16_t keyNumber) {
    std::int16_t status = 0;
    length = static_cast<std::int16_t>(data.size());
    manager->Call(operation, status, block, data, length, key, keyNumber);
    return status;
  }
  const std::string& Lookup(std::size_t n) { return lookups[n % lookups.size()]; }

  long records;
  std::string name;
  std::unique_ptr<RecordManager> manager = MakeRecordManager();
  std::array<char, kPositionBlockSize> block{};
  std::array<char, 116> data{};
  std::int16_t length = 0;
  std::string key;
  std::unique_ptr<DirectServer> direct;
  std::array<std::string, 4096> lookups;
};

Env& EnvOf(const benchmark::State& state) {
  static std::map<long, std::unique_ptr<Env>> envs;
  auto& env = envs[state.range(0)];
  if (!env) env = std::make_unique<Env>(state.range(0));
  return *env;
}

void Fail(benchmark::State& state) { state.SkipWithError("unexpected status"); }

// The author that the engine's changes carry as their last parameters.
void AddAuthor(pg::Parameters& p) {
  p.Bytes("bench");
  p.Bytes("bench");
  p.Bytes("pg_recordmanager_bench");
}

// A record of a key no built record has ("~" sorts after every digit and
// capital), numbered by `n`.
std::string NewRecord(long n) {
  std::string r = rmbench::Record(0, 1, 0);
  r.replace(0, 6, "~" + rmbench::CustNo(n).substr(1));
  return r;
}

void GetEqualRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  std::size_t n = 0;
  for (auto _ : state) {
    e.key = e.Lookup(n++);
    if (e.Call(kGetEqual, 0) != kOk) return Fail(state);
  }
}
void GetEqualSql(benchmark::State& state) {
  Env& e = EnvOf(state);
  std::size_t n = 0;
  pg::Parameters p;
  const std::string statement = pg::SeekName(0, Seek::kEqual);
  for (auto _ : state) {
    p.Clear();
    p.Bytes(e.Lookup(n++));
    if (e.direct->RunLibpq(statement, p) != 1) return Fail(state);
  }
}

void GetNextRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  if (e.Call(kGetFirst, 0) != kOk) return Fail(state);
  for (auto _ : state)
    if (e.Call(kGetNext, 0) != kOk && e.Call(kGetFirst, 0) != kOk) return Fail(state);
}
void GetNextSql(benchmark::State& state) {
  Env& e = EnvOf(state);
  pg::Parameters p;
  const std::string statement = pg::SeekName(0, Seek::kAfter);
  std::string at = rmbench::CustNo(0);
  long n = 0;
  for (auto _ : state) {
    p.Clear();
    p.Bytes(at);
    if (e.direct->RunLibpq(statement, p) < 0) return Fail(state);
    at = rmbench::CustNo(++n % e.records);
  }
}

void GetGreaterOrEqualRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  std::size_t n = 0;
  for (auto _ : state) {
    e.key = e.Lookup(n++);
    e.key[5] = '!';
    benchmark::DoNotOptimize(e.Call(kGetGreaterOrEqual, 0));
  }
}
void GetGreaterOrEqualSql(benchmark::State& state) {
  Env& e = EnvOf(state);
  std::size_t n = 0;
  pg::Parameters p;
  const std::string statement = pg::SeekName(0, Seek::kGreaterOrEqual);
  std::string value;
  for (auto _ : state) {
    value = e.Lookup(n++);
    value[5] = '!';
    p.Clear();
    p.Bytes(value);
    benchmark::DoNotOptimize(e.direct->RunLibpq(statement, p));
  }
}

void GetEqualKeyOnlyRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  std::size_t n = 0;
  for (auto _ : state) {
    e.key = e.Lookup(n++);
    if (e.Call(kGetEqualKeyOnly, 0) != kOk) return Fail(state);
  }
}
void GetEqualKeyOnlySql(benchmark::State& state) {
  Env& e = EnvOf(state);
  std::size_t n = 0;
  pg::Parameters p;
  const std::string statement = pg::ExistsName(0);
  for (auto _ : state) {
    p.Clear();
    p.Bytes(e.Lookup(n++));
    if (e.direct->RunLibpq(statement, p) != 1) return Fail(state);
  }
}

void StatRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  for (auto _ : state)
    if (e.Call(kStat, 0) != kOk) return Fail(state);
}
void StatSql(benchmark::State& state) {
  Env& e = EnvOf(state);
  pg::Parameters p;
  for (auto _ : state)
    if (e.direct->RunLibpq(pg::kCountName, p) != 1) return Fail(state);
}

// Inserts of new keys, each then deleted again outside the timing.
void InsertRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  long n = 0;
  for (auto _ : state) {
    const std::string r = NewRecord(n++);
    std::copy(r.begin(), r.end(), e.data.begin());
    if (e.Call(kInsert, 0) != kOk) return Fail(state);
    state.PauseTiming();
    if (e.Call(kDelete, 0) != kOk) return Fail(state);
    state.ResumeTiming();
  }
}
template <bool plain>
void InsertSql(benchmark::State& state) {
  Env& e = EnvOf(state);
  long n = 0;
  pg::Parameters p;
  for (auto _ : state) {
    const std::string r = NewRecord(n++);
    p.Clear();
    p.Bytes(r);
    p.Bytes(std::string_view(r).substr(0, 6));
    p.Bytes(std::string_view(r).substr(36, 6));
    if (!plain) AddAuthor(p);
    if (e.direct->RunLibpq(plain ? "plain_insert" : pg::kInsertName, p) != 1) return Fail(state);
    state.PauseTiming();
    e.key = r.substr(0, 6);
    if (e.Call(kGetEqual, 0) != kOk || e.Call(kDelete, 0) != kOk) return Fail(state);
    state.ResumeTiming();
  }
}

// Deletes of records inserted outside the timing.
void DeleteRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  long n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string r = NewRecord(n++);
    std::copy(r.begin(), r.end(), e.data.begin());
    if (e.Call(kInsert, 0) != kOk) return Fail(state);
    state.ResumeTiming();
    if (e.Call(kDelete, 0) != kOk) return Fail(state);
  }
}
template <bool plain>
void DeleteSql(benchmark::State& state) {
  Env& e = EnvOf(state);
  long n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string r = NewRecord(n++);
    std::copy(r.begin(), r.end(), e.data.begin());
    if (e.Call(kInsert, 0) != kOk) return Fail(state);
    // The id the insert took, and version 1.
    pg::Parameters key;
    key.Bytes(std::string_view(r).substr(0, 6));
    std::int64_t id = 0;
    {
      const std::string sql = "SELECT id FROM \"bench_" + std::to_string(e.records) + "\".record WHERE k0 = $1";
      PGresult* q = PQexecParams(e.direct->conn(), sql.c_str(), 1, nullptr, key.Values(), key.Lengths(),
                                 key.Formats(), 0);
      id = PQntuples(q) == 1 ? std::atoll(PQgetvalue(q, 0, 0)) : 0;
      PQclear(q);
    }
    pg::Parameters p;
    p.Int64(id);
    p.Int64(1);
    if (!plain) AddAuthor(p);
    state.ResumeTiming();
    if (e.direct->RunLibpq(plain ? "plain_delete" : pg::kDeleteName, p) != 1) return Fail(state);
  }
}

// Updates of one record, rewritten with its own bytes.
void UpdateRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  e.key = e.Lookup(0);
  if (e.Call(kGetEqual, 0) != kOk) return Fail(state);
  for (auto _ : state)
    if (e.Call(kUpdate, 0) != kOk) return Fail(state);
}
template <bool plain>
void UpdateSql(benchmark::State& state) {
  Env& e = EnvOf(state);
  e.key = e.Lookup(1);
  if (e.Call(kGetEqual, 0) != kOk) return Fail(state);
  const std::string r(e.data.data(), 116);
  // Id and version as the engine's block holds them, read back by SQL.
  const std::string sql = "SELECT id, version FROM \"bench_" + std::to_string(e.records) + "\".record WHERE k0 = '\\x" +
                          [&] {
                            std::string hex;
                            for (unsigned char c : r.substr(0, 6)) {
                              char b[3];
                              std::snprintf(b, sizeof b, "%02x", c);
                              hex += b;
                            }
                            return hex;
                          }() + "'";
  PGresult* q = PQexec(e.direct->conn(), sql.c_str());
  std::int64_t id = std::atoll(PQgetvalue(q, 0, 0)), version = std::atoll(PQgetvalue(q, 0, 1));
  PQclear(q);
  pg::Parameters p;
  for (auto _ : state) {
    p.Clear();
    p.Bytes(r);
    p.Bytes(std::string_view(r).substr(0, 6));
    p.Bytes(std::string_view(r).substr(36, 6));
    p.Int64(id);
    p.Int64(version++);
    p.Bool(false);  // key 1 keeps its value: no new sequence
    if (!plain) {
      p.Bytes(r);  // the record before
      AddAuthor(p);
    }
    if (e.direct->RunLibpq(plain ? "plain_update" : pg::kUpdateName, p) != 1) return Fail(state);
  }
}

#define PAIR(name)                                                                \
  BENCHMARK(name##Rm)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);  \
  BENCHMARK(name##Sql)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond)

PAIR(GetEqual);
PAIR(GetNext);
PAIR(GetGreaterOrEqual);
PAIR(GetEqualKeyOnly);
PAIR(Stat);
#define CHANGE(name)                                                                          \
  BENCHMARK(name##Rm)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);              \
  BENCHMARK(name##Sql<false>)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);      \
  BENCHMARK(name##Sql<true>)->Name(#name "Plain")->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond)

CHANGE(Insert);
CHANGE(Update);
CHANGE(Delete);

}  // namespace

BENCHMARK_MAIN();
