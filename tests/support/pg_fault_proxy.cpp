#include "tests/support/pg_fault_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <list>
#include <stdexcept>
#include <vector>

namespace pgtest {
namespace {

std::uint32_t Length(const std::string& buffer, std::size_t at) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < 4; ++i) n = n << 8 | static_cast<unsigned char>(buffer[at + i]);
  return n;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads what is there into `buffer`; false at the end of the stream.
bool ReadSome(int fd, std::string& buffer) {
  char chunk[16384];
  for (;;) {
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
}

// The whole messages at the front of `buffer`, taken out of it. The first
// message a client sends (its start-up) has no type byte.
std::vector<std::string> TakeMessages(std::string& buffer, bool& untypedFirst) {
  std::vector<std::string> messages;
  for (;;) {
    const std::size_t head = untypedFirst ? 0 : 1;
    if (buffer.size() < head + 4) break;
    const std::size_t size = head + Length(buffer, head);
    if (buffer.size() < size) break;
    messages.push_back(buffer.substr(0, size));
    buffer.erase(0, size);
    untypedFirst = false;
  }
  return messages;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

struct FaultProxy::Pair {
  int client = -1, server = -1;
  std::string fromClient, fromServer;
  bool clientStarting = true;  // its start-up message not yet whole
  bool serverStarting = false;
  enum class State { kPass, kDropUntilReady, kHeldBefore, kHeldAfter } state = State::kPass;
};

FaultProxy::FaultProxy(std::string serverDir) : upstream_(std::move(serverDir) + "/.s.PGSQL.5432") {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
      ::pipe2(wake_, O_CLOEXEC) != 0)
    throw std::runtime_error("the fault proxy cannot listen: " + std::string(std::strerror(errno)));
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Run(); });
}

FaultProxy::~FaultProxy() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  (void)!::write(wake_[1], "x", 1);
  thread_.join();
  CloseFd(listener_);
  CloseFd(wake_[0]);
  CloseFd(wake_[1]);
}

std::string FaultProxy::Uri(const std::string& database, const std::string& user) const {
  return "postgresql://" + user + "@127.0.0.1:" + std::to_string(port_) + "/" + database +
         "?sslmode=disable&gssencmode=disable";
}

void FaultProxy::Arm(Fault fault, const std::string& statement) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
  // A Bind's body: the portal's name (the unnamed one), then the statement's.
  marker_ = std::string(1, '\0') + statement + std::string(1, '\0');
  kind_ = 'B';
  armed_ = true;
  struck_ = released_ = false;
}

void FaultProxy::ArmQuery(Fault fault, const std::string& text) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
  // A simple Query's body: the text, ended by a zero byte.
  marker_ = text + std::string(1, '\0');
  kind_ = 'Q';
  armed_ = true;
  struck_ = released_ = false;
}

bool FaultProxy::AwaitStruck() {
  std::unique_lock lock(mutex_);
  // A bound only so that a test whose statement never comes fails rather
  // than hangs; a fault that comes strikes long before it.
  return struckChanged_.wait_for(lock, std::chrono::seconds(60), [this] { return struck_; });
}

void FaultProxy::Release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  (void)!::write(wake_[1], "x", 1);
}

bool FaultProxy::FromClient(Pair& p) {
  if (!ReadSome(p.client, p.fromClient)) return false;
  for (const std::string& m : TakeMessages(p.fromClient, p.clientStarting)) {
    if (p.state == Pair::State::kHeldBefore) continue;
    bool strike = false;
    Fault fault = Fault::kCutBefore;
    {
      std::lock_guard lock(mutex_);
      const bool whole = kind_ != 'Q' || m.size() == 5 + marker_.size();
      if (armed_ && m[0] == kind_ && whole && m.compare(5, marker_.size(), marker_) == 0) {
        armed_ = false;
        struck_ = strike = true;
        fault = fault_;
      }
    }
    if (strike) {
      struckChanged_.notify_all();
      if (fault == Fault::kCutBefore) return false;
      if (fault == Fault::kHoldBefore) {
        p.state = Pair::State::kHeldBefore;
        continue;
      }
      p.state = fault == Fault::kDropAnswer ? Pair::State::kDropUntilReady : Pair::State::kHeldAfter;
    }
    if (p.server >= 0 && !WriteAll(p.server, m.data(), m.size())) return p.state == Pair::State::kHeldAfter;
  }
  return true;
}

bool FaultProxy::FromServer(Pair& p) {
  if (!ReadSome(p.server, p.fromServer)) {
    // A server restarted under a held answer: the client stays held.
    if (p.state != Pair::State::kHeldAfter) return false;
    CloseFd(p.server);
    return true;
  }
  for (const std::string& m : TakeMessages(p.fromServer, p.serverStarting)) {
    switch (p.state) {
      case Pair::State::kPass:
        if (!WriteAll(p.client, m.data(), m.size())) return false;
        break;
      case Pair::State::kDropUntilReady:
        // Ready for query: the statement's transaction has ended.
        if (m[0] == 'Z') return false;
        break;
      case Pair::State::kHeldBefore:
      case Pair::State::kHeldAfter: break;
    }
  }
  return true;
}

void FaultProxy::Run() {
  std::list<Pair> pairs;
  for (;;) {
    bool release = false;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) break;
      release = released_;
      released_ = false;
    }
    if (release) {
      for (auto it = pairs.begin(); it != pairs.end();) {
        const bool held = it->state == Pair::State::kHeldBefore || it->state == Pair::State::kHeldAfter;
        if (!held) {
          ++it;
          continue;
        }
        CloseFd(it->client);
        CloseFd(it->server);
        it = pairs.erase(it);
      }
    }
    std::vector<pollfd> polled = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    for (Pair& p : pairs) {
      polled.push_back({p.client, POLLIN, 0});
      polled.push_back({p.server, POLLIN, 0});  // a negative fd is left out
    }
    if (::poll(polled.data(), polled.size(), -1) < 0 && errno != EINTR) break;
    if (polled[1].revents != 0) {
      char drained[64];
      (void)!::read(wake_[0], drained, sizeof drained);
    }
    std::size_t i = 2;
    for (auto it = pairs.begin(); it != pairs.end(); i += 2) {
      bool keep = true;
      if (polled[i].revents != 0) keep = FromClient(*it);
      if (keep && it->server >= 0 && polled[i + 1].revents != 0) keep = FromServer(*it);
      if (keep) {
        ++it;
        continue;
      }
      CloseFd(it->client);
      CloseFd(it->server);
      it = pairs.erase(it);
    }
    if (polled[0].revents != 0) {
      Pair p;
      p.client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (p.client < 0) continue;
      // Each message goes out as it comes: held back for a delayed
      // acknowledgement, a load of one statement per record would crawl.
      const int on = 1;
      ::setsockopt(p.client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      p.server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::strncpy(address.sun_path, upstream_.c_str(), sizeof address.sun_path - 1);
      if (p.server < 0 || ::connect(p.server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // No server there (stopped, restarting): the client sees the
        // connection closed, as from a server that is not up yet.
        CloseFd(p.client);
        CloseFd(p.server);
        continue;
      }
      pairs.push_back(std::move(p));
    }
  }
  for (Pair& p : pairs) {
    CloseFd(p.client);
    CloseFd(p.server);
  }
}

}  // namespace pgtest
