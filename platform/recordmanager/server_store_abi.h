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
  // A new store signing its changes with `author`; the caller owns it.
  rm::Backend* (*make)(const rm::ChangeAuthor* author);
  // Why the last connection to a server failed, one line; empty when it
  // succeeded. Valid until the next call into the module.
  const char* (*lastRefusal)(void);
  // Hands the module the relay through which a call tells the program that
  // it waits for a server (record_manager.h's WaitNotice: what as its For,
  // seconds so far, the bound, 1 when the wait has ended). Given once, at
  // load, before any store is made.
  void (*watchWaits)(void (*relay)(int what, int seconds, int boundSeconds, int ended));
};

const NaServerStoreEntry* na_pgstore_entry(void);

}  // extern "C"

namespace rm {

inline constexpr const char* kServerStoreEntrySymbol = "na_pgstore_entry";

}  // namespace rm
