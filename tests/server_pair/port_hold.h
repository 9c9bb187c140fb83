// A node's TCP port held while its postmaster is gone. postgres cannot start
// there as it normally does (it binds 127.0.0.1:PORT), while a start that
// listens on no TCP address, as pg_autoctl's crash recovery before
// pg_rewind does, still can. A client that connects meanwhile is answered
// as by a postgres that is starting up (57P03), on which libpq goes on to
// the next host of its name at once.
#pragma once

#include <atomic>
#include <thread>

namespace pairtest {

class PortHold {
 public:
  PortHold() = default;
  PortHold(const PortHold&) = delete;
  PortHold& operator=(const PortHold&) = delete;
  ~PortHold() { Release(); }

  // Takes 127.0.0.1:port, trying again while the killed postmaster's
  // socket is still there, for up to `waitMs`; false when it cannot.
  bool Take(int port, int waitMs);
  void Release();

 private:
  int socket_ = -1;
  std::atomic<bool> stop_{false};
  std::thread closer_;
};

}  // namespace pairtest
