// The server store module's entry point (server_store_abi.h): the only name
// the module exports.
#include "platform/recordmanager/postgres/pg_backend.h"
#include "platform/recordmanager/postgres/pg_refusal.h"
#include "platform/recordmanager/postgres/pg_wait.h"
#include "platform/recordmanager/server_store_abi.h"
#include "server_store_build.h"

namespace {

rm::Backend* MakeStore(const rm::ChangeAuthor* author) { return rm::pg::NewPgBackend(*author); }

const char* LastRefusal() { return rm::pg::LastRefusal().c_str(); }

void WatchWaits(void (*relay)(int, int, int, int)) { rm::pg::SetWaitRelay(relay); }

constexpr NaServerStoreEntry kEntry{rm::kServerStoreBuild, MakeStore, LastRefusal, WatchWaits};

}  // namespace

extern "C" __attribute__((visibility("default"))) const NaServerStoreEntry* na_pgstore_entry(void) {
  return &kEntry;
}
