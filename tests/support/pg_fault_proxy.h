// A TCP proxy between a keyed file's store and a test server's Unix socket,
// which loses the network at the moment a test chooses: the connection cut
// before a change reaches the server, or the server's answer dropped after
// it was committed. The faults are real ones of the network: the store runs
// unchanged, over TCP, and learns of them as it would of a cable pulled.
//
// It reads the frontend/backend protocol only as far as its framing: whole
// messages go through, and a fault strikes at the Bind of the prepared
// statement the test names. A connection must not ask for TLS or GSS
// encryption (Uri() says so).
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace pgtest {

class FaultProxy {
 public:
  // Forwards to the server whose socket lies in `serverDir`.
  explicit FaultProxy(std::string serverDir);
  ~FaultProxy();
  FaultProxy(const FaultProxy&) = delete;
  FaultProxy& operator=(const FaultProxy&) = delete;

  // A connection URI for `database` through the proxy, as `user`.
  std::string Uri(const std::string& database = "na_test", const std::string& user = "postgres") const;

  enum class Fault {
    kCutBefore,   // the statement never reaches the server; the connection is cut
    kDropAnswer,  // it reaches the server; its answer is dropped and the connection cut
    kHoldBefore,  // as kCutBefore, but the connection is cut only by Release
    kHoldAfter,   // as kDropAnswer, but the connection is cut only by Release
  };
  // Arms `fault` for the next Bind of the prepared statement `statement` on
  // any connection; one fault at a time.
  void Arm(Fault fault, const std::string& statement);
  // Arms `fault` for the next simple query whose text is `text` (a COMMIT).
  void ArmQuery(Fault fault, const std::string& text);
  // Waits until the armed fault has struck: the statement seen (and, for
  // kDropAnswer and kHoldAfter, forwarded). False when it never came.
  bool AwaitStruck();
  // Cuts the connection a kHold... fault holds.
  void Release();

 private:
  struct Pair;
  void Run();
  // Handles what came from one side; false when the pair is done.
  bool FromClient(Pair& p);
  bool FromServer(Pair& p);

  std::string upstream_;
  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::mutex mutex_;
  std::condition_variable struckChanged_;
  bool stopping_ = false;
  bool armed_ = false;
  bool struck_ = false;
  bool released_ = false;
  Fault fault_ = Fault::kCutBefore;
  char kind_ = 'B';     // the message the fault strikes at: a Bind, or a simple Query
  std::string marker_;  // the Bind's portal and statement names, or the query's text, as sent
  std::thread thread_;
};

}  // namespace pgtest
