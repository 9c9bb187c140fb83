// Every operation through the record manager call on a keyed file on the
// PostgreSQL server, beside the same prepared statement issued directly
// through libpq on a connection of its own; both over the Unix socket, on
// keyed files of 1,000 and 1,000,000 records. The direct side binds each
// statement's values by name from the one description of the statements, as
// the server store does, so it calls what the store calls. Get Next reads in
// batches between Begin Read and End Read, as a scan and a key's reads do.
// The changes also run without their history entry (the "Plain" ones, the
// store's own statements written without it), to show what the entry costs.
//
//   pg_recordmanager_bench --benchmark_enable_random_interleaving=true
//
// The first run builds the keyed files on the benchmark server (a minute or
// two); later runs find them there. Writes go to records of their own keys,
// which the benchmark removes again, so the files stay as built.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench_files.h"
#include "bench_server.h"
#include "opened_file.h"
#include "platform/recordmanager/keyed_file_sql.h"
#include "platform/recordmanager/postgres/pg_connection.h"
#include "platform/recordmanager/postgres/pg_name.h"
#include "platform/recordmanager/postgres/pg_statements.h"
#include "platform/recordmanager/record_manager.h"
#include "record/address_record.h"

namespace {

using namespace rm;

// The changes without their history entry, from the store's own builder,
// to show what the entry costs; each under its name with "plain_" before it.
std::vector<pg::NamedStatement> PlainChanges(const std::string& file, const FileDefinition& definition) {
  std::vector<pg::NamedStatement> plain;
  for (pg::NamedStatement& st : pg::KeyedFileStatements(file, definition, {.changes = true, .entries = false})) {
    if (st.name != pg::kInsertName && st.name != pg::kUpdateName && st.name != pg::kDeleteName) continue;
    st.name = "plain_" + st.name.substr(st.name.find('_') + 1);
    plain.push_back(std::move(st));
  }
  return plain;
}

// The engine's statements prepared on a plain libpq connection, called as
// the engine calls them: binary parameters and results, one round trip each,
// each statement's parameters bound by name from the one description
// (sql::BindValues), as the server store binds them.
class DirectServer {
 public:
  explicit DirectServer(const std::string& name) {
    pg::ServerName server;
    pg::ParseServerName(name, server);
    conn_ = PQconnectdb(server.connection.c_str());
    std::string script;
    for (const auto& [statement, sql] : pg::AllStatements(server.file, definition_)) script += sql + ";";
    parameters_ = pg::StatementParameters(server.file, definition_, true);
    for (auto& [statement, plain] : PlainChanges(server.file, definition_)) {
      script += "PREPARE " + statement + " (" + plain.Types(sql::kPostgresDialect) + ") AS " + plain.text + ";";
      parameters_[statement] = std::move(plain.parameters);
    }
    PGresult* r = PQexec(conn_, script.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok) throw std::runtime_error("cannot prepare the statements for " + name + ": " + PQerrorMessage(conn_));
  }
  ~DirectServer() {
    PQclear(page_);
    PQfinish(conn_);
  }

  // Runs `statement` with `values`: the number of rows, -1 on an error; the
  // first record copied out as the engine copies it.
  int Run(const std::string& statement, sql::Values values) {
    PGresult* r = Exec(statement, values);
    const int rows = PQresultStatus(r) == PGRES_TUPLES_OK ? PQntuples(r) : -1;
    if (rows > 0 && PQnfields(r) > sql::kDataColumn) CopyOut(r, 0);
    PQclear(r);
    return rows;
  }
  // Runs a page statement and keeps its rows for Row; the number of rows,
  // -1 on an error.
  int RunPage(const std::string& statement, sql::Values values) {
    PQclear(page_);
    page_ = Exec(statement, values);
    return PQresultStatus(page_) == PGRES_TUPLES_OK ? PQntuples(page_) : -1;
  }
  // Row `row` of the last page copied out as the engine copies a record:
  // its key-0 value.
  std::string_view Row(int row) {
    CopyOut(page_, row);
    return std::string_view(data_).substr(0, 6);
  }
  // An integer column of row `row` of the last page (binary, network order).
  std::int64_t PageInt64(int row, int column) const {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = value << 8 | static_cast<unsigned char>(PQgetvalue(page_, row, column)[i]);
    return static_cast<std::int64_t>(value);
  }

 private:
  PGresult* Exec(const std::string& statement, sql::Values& values) {
    values.definition = &definition_;
    values.author = &author_;
    // Each change's entry carries a token of its own, as the store's does:
    // this run's random half and a count of its changes.
    if (statement == pg::kInsertName || statement == pg::kUpdateName || statement == pg::kDeleteName) {
      ++changes_;
      token_.replace(8, 8, reinterpret_cast<const char*>(&changes_), sizeof changes_);
      values.token = token_;
    }
    bound_.Clear();
    if (auto it = parameters_.find(statement); it != parameters_.end()) pg::BindParameters(it->second, values, bound_);
    return PQexecPrepared(conn_, statement.c_str(), bound_.Count(), bound_.Values(), bound_.Lengths(),
                          bound_.Formats(), 1);
  }
  void CopyOut(const PGresult* r, int row) {
    data_.assign(PQgetvalue(r, row, sql::kDataColumn), static_cast<std::size_t>(PQgetlength(r, row, sql::kDataColumn)));
  }

  const FileDefinition definition_ = AddressFileDefinition();
  const ChangeAuthor author_{"pg_recordmanager_bench", "bench", "bench"};
  PGconn* conn_ = nullptr;
  std::map<std::string, std::vector<sql::Parameter>> parameters_;
  pg::Parameters bound_;
  PGresult* page_ = nullptr;
  std::string data_;
  std::uint64_t changes_ = 0;
  std::string token_ = [] {
    std::random_device random;
    std::string t(16, '\0');
    for (std::size_t i = 0; i < 8; i += 4) {
      const std::uint32_t r = random();
      t.replace(i, 4, reinterpret_cast<const char*>(&r), 4);
    }
    return t;
  }();
};

// One keyed file open through the record manager beside a direct connection.
struct Env : rmbench::OpenedFile {
  explicit Env(long recordCount) : records(recordCount) {
    name = rmbench::ServerKeyedFile("bench_" + std::to_string(records), records,
                                    [total = records](long n) { return rmbench::Record((n * 7919) % total, total, 0); });
    direct = std::make_unique<DirectServer>(name);
    Open(name, records);
  }

  long records;
  std::string name;
  std::unique_ptr<DirectServer> direct;
};

Env& EnvOf(const benchmark::State& state) {
  static std::map<long, std::unique_ptr<Env>> envs;
  auto& env = envs[state.range(0)];
  if (!env) env = std::make_unique<Env>(state.range(0));
  return *env;
}

void Fail(benchmark::State& state) { state.SkipWithError("unexpected status"); }

// A record of a key no built record has ("~" sorts after every digit and
// capital), numbered by `n`.
std::string NewRecord(long n) {
  std::string r = rmbench::Record(0, 1, 0);
  r.replace(0, 6, "~" + rmbench::CustNo(n).substr(1));
  return r;
}

// A look-up of each key in turn: by the call `operation`, or by the store's
// `statement` run directly.
void LookUpEachRm(benchmark::State& state, std::int16_t operation) {
  Env& e = EnvOf(state);
  std::size_t n = 0;
  for (auto _ : state) {
    e.key = e.Lookup(n++);
    if (e.handle.Call(operation, 0) != kOk) return Fail(state);
  }
}
void LookUpEachSql(benchmark::State& state, const std::string& statement) {
  Env& e = EnvOf(state);
  std::size_t n = 0;
  for (auto _ : state)
    if (e.direct->Run(statement, {.keyValue = e.Lookup(n++)}) != 1) return Fail(state);
}

void GetEqualRm(benchmark::State& state) { LookUpEachRm(state, kGetEqual); }
void GetEqualSql(benchmark::State& state) { LookUpEachSql(state, pg::SeekName(0, Seek::kEqual)); }

// A scan as rmutil's reads one and NA's keys read a list: batches of
// kScanBatch Get Nexts, each batch between Begin Read and End Read, so that
// the engine reads its rows ahead a page at a time and serves the batch from
// there; from the first record again at the end of the file.
constexpr int kScanBatch = 1000;

void GetNextRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  // Each batch between Begin Read and End Read, as a program's reads are.
  std::optional<RecordManagerReadScope> scope(std::in_place, e.manager.get());
  if (e.handle.Call(kGetFirst, 0) != kOk) return Fail(state);
  int inBatch = 0;
  for (auto _ : state) {
    if (++inBatch == kScanBatch) {
      scope.reset();
      scope.emplace(e.manager.get());
      inBatch = 0;
    }
    if (e.handle.Call(kGetNext, 0) != kOk && e.handle.Call(kGetFirst, 0) != kOk) return Fail(state);
  }
}
// The same scan by the engine's page statement called directly: a batch's
// records in one statement from the last record of the batch before (which
// leads the page and is passed over), each record copied out in its turn.
void GetNextSql(benchmark::State& state) {
  Env& e = EnvOf(state);
  std::string at;
  int rows = 0, row = 0;
  for (auto _ : state) {
    if (row == rows) {
      rows = at.empty() ? e.direct->RunPage(pg::PageName(0, Seek::kFirst), {.rows = kScanBatch})
                        : e.direct->RunPage(pg::PageName(0, Seek::kAfter), {.keyValue = at, .rows = kScanBatch + 1});
      if (rows < 0) return Fail(state);
      row = at.empty() ? 0 : 1;
      if (row >= rows) {  // the end of the file: from the first record again
        at.clear();
        rows = e.direct->RunPage(pg::PageName(0, Seek::kFirst), {.rows = kScanBatch});
        if (rows <= 0) return Fail(state);
      }
    }
    at = e.direct->Row(row++);
  }
}

void GetGreaterOrEqualRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  std::size_t n = 0;
  for (auto _ : state) {
    e.key = e.Lookup(n++);
    e.key[5] = '!';
    benchmark::DoNotOptimize(e.handle.Call(kGetGreaterOrEqual, 0));
  }
}
void GetGreaterOrEqualSql(benchmark::State& state) {
  Env& e = EnvOf(state);
  std::size_t n = 0;
  const std::string statement = pg::SeekName(0, Seek::kGreaterOrEqual);
  std::string value;
  for (auto _ : state) {
    value = e.Lookup(n++);
    value[5] = '!';
    benchmark::DoNotOptimize(e.direct->Run(statement, {.keyValue = value}));
  }
}

void GetEqualKeyOnlyRm(benchmark::State& state) { LookUpEachRm(state, kGetEqualKeyOnly); }
void GetEqualKeyOnlySql(benchmark::State& state) { LookUpEachSql(state, pg::ExistsName(0)); }

void StatRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  for (auto _ : state)
    if (e.handle.Call(kStat, 0) != kOk) return Fail(state);
}
void StatSql(benchmark::State& state) {
  Env& e = EnvOf(state);
  for (auto _ : state)
    if (e.direct->Run(pg::kCountName, {}) != 1) return Fail(state);
}

// The id and version of the record whose key 0 is `custNo`, by the store's
// own seek.
void StoredIdVersion(Env& e, std::string_view custNo, std::int64_t& id, std::int64_t& version) {
  const bool one = e.direct->RunPage(pg::SeekName(0, Seek::kEqual), {.keyValue = custNo}) == 1;
  id = one ? e.direct->PageInt64(0, sql::kIdColumn) : 0;
  version = one ? e.direct->PageInt64(0, sql::kVersionColumn) : 0;
}

// Inserts of new keys, each then deleted again outside the timing.
void InsertRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  long n = 0;
  for (auto _ : state) {
    const std::string r = NewRecord(n++);
    std::copy(r.begin(), r.end(), e.data.begin());
    if (e.handle.Call(kInsert, 0) != kOk) return Fail(state);
    state.PauseTiming();
    if (e.handle.Call(kDelete, 0) != kOk) return Fail(state);
    state.ResumeTiming();
  }
}
template <bool plain>
void InsertSql(benchmark::State& state) {
  Env& e = EnvOf(state);
  long n = 0;
  for (auto _ : state) {
    const std::string r = NewRecord(n++);
    if (e.direct->Run(plain ? "plain_insert" : pg::kInsertName, {.data = r}) != 1) return Fail(state);
    state.PauseTiming();
    e.key = r.substr(0, 6);
    if (e.handle.Call(kGetEqual, 0) != kOk || e.handle.Call(kDelete, 0) != kOk) return Fail(state);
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
    if (e.handle.Call(kInsert, 0) != kOk) return Fail(state);
    state.ResumeTiming();
    if (e.handle.Call(kDelete, 0) != kOk) return Fail(state);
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
    if (e.handle.Call(kInsert, 0) != kOk) return Fail(state);
    std::int64_t id = 0, version = 0;
    StoredIdVersion(e, std::string_view(r).substr(0, 6), id, version);
    state.ResumeTiming();
    if (e.direct->Run(plain ? "plain_delete" : pg::kDeleteName, {.dataAsRead = r, .id = id, .version = version}) != 1)
      return Fail(state);
  }
}

// Updates of one record, rewritten with its own bytes.
void UpdateRm(benchmark::State& state) {
  Env& e = EnvOf(state);
  e.key = e.Lookup(0);
  if (e.handle.Call(kGetEqual, 0) != kOk) return Fail(state);
  for (auto _ : state)
    if (e.handle.Call(kUpdate, 0) != kOk) return Fail(state);
}
template <bool plain>
void UpdateSql(benchmark::State& state) {
  Env& e = EnvOf(state);
  e.key = e.Lookup(1);
  if (e.handle.Call(kGetEqual, 0) != kOk) return Fail(state);
  const std::string r(e.data.data(), e.data.size());
  std::int64_t id = 0, version = 0;
  StoredIdVersion(e, std::string_view(r).substr(0, 6), id, version);
  // Key 1 keeps its value: no key takes a new sequence.
  const std::vector<bool> takes(AddressFileDefinition().keys.size(), false);
  for (auto _ : state) {
    const sql::Values values{.data = r, .dataAsRead = r, .id = id, .version = version++, .takesSequence = &takes};
    if (e.direct->Run(plain ? "plain_update" : pg::kUpdateName, values) != 1) return Fail(state);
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
