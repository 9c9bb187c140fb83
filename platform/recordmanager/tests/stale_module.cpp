// Stands for a server store module left from another build: the entry point
// is there, its build stamp is not this build's, and its factory must never
// be called.
#include <cstdlib>

#include "platform/recordmanager/server_store_abi.h"

namespace {

rm::Backend* MustNotBeCalled(const rm::ChangeAuthor*, const rm::SharedWaitObserver*) { std::abort(); }

constexpr NaServerStoreEntry kEntry{"0000000000000000", MustNotBeCalled};

}  // namespace

extern "C" const NaServerStoreEntry* na_pgstore_entry(void) { return &kEntry; }
