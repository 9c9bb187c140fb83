// The program's observer of calls that wait for a server (record_manager.h).
#include <utility>

#include "platform/recordmanager/record_manager.h"
#include "platform/recordmanager/server_store.h"

namespace rm {
namespace {

WaitObserver& Observer() {
  static WaitObserver observer;
  return observer;
}

}  // namespace

void SetWaitObserver(WaitObserver observer) { Observer() = std::move(observer); }

void TellWaitObserver(const WaitNotice& notice) {
  // A program's display must never turn a call into a failure: what the
  // observer throws goes no further than here.
  try {
    if (const WaitObserver& observer = Observer()) observer(notice);
  } catch (...) {
  }
}

}  // namespace rm
