// The one entry point of the server store module (server_store.h), in C
// linkage so that the loader finds it by a plain name. The loader checks the
// build stamp before it calls anything else: the factory hands C++ objects
// across, so only a module from the same sources and flags may be used, and
// a stale one from another build is refused rather than trusted.
#pragma once

#include "platform/recordmanager/backend.h"
#include "platform/recordmanager/change_history.h"

extern "C" {

struct NaServerStoreEntry {
  // The module's kServerStoreBuild (server_store_build.h, generated). Stays
  // the first member whatever else changes, so any module's can be read.
  const char* build;
  // A new store signing its changes with `author`, whose calls that wait
  // tell `waits`; the caller owns it.
  rm::Backend* (*make)(const rm::ChangeAuthor* author, const rm::SharedWaitObserver* waits);
};

const NaServerStoreEntry* na_pgstore_entry(void);

}  // extern "C"

namespace rm {

inline constexpr const char* kServerStoreEntrySymbol = "na_pgstore_entry";

}  // namespace rm
