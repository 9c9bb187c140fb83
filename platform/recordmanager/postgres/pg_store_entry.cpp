// The server store module's entry point (server_store_abi.h): the only name
// the module exports.
#include "platform/recordmanager/postgres/pg_backend.h"
#include "platform/recordmanager/server_store_abi.h"
#include "server_store_build.h"

namespace {

rm::Backend* MakeStore(const rm::ChangeAuthor* author, const rm::SharedWaitObserver* waits) {
  return rm::pg::NewPgBackend(*author, *waits);
}

constexpr NaServerStoreEntry kEntry{rm::kServerStoreBuild, MakeStore};

}  // namespace

extern "C" __attribute__((visibility("default"))) const NaServerStoreEntry* na_pgstore_entry(void) {
  return &kEntry;
}
