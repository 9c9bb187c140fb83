// delay_proxy: a link far from the server, for measuring a station over it.
// Listens on 127.0.0.1:PORT; each connection accepted is joined to the
// server's Unix socket SOCKET, and every chunk read in either direction is
// passed on DELAY_MS after it arrived, in order. It also counts the round
// trips: each time the server answers after the client has spoken, one more,
// written to COUNT_FILE (a decimal number) as it changes, so that whoever
// drives the client can read the trips a key cost.
//
//   delay_proxy PORT SOCKET DELAY_MS COUNT_FILE
//
// Runs until killed.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
  Clock::time_point due;
  std::string bytes;
};

// One direction of a joined pair: what was read from `from`, on its way to `to`.
struct Flow {
  int from = -1, to = -1;
  std::deque<Chunk> queue;
  bool closed = false;
};

struct Pair {
  Flow up;    // client to server
  Flow down;  // server to client
  bool clientSpoke = false;
};

long long trips = 0;
int countFd = -1;

void WriteCount() {
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%lld\n", trips);
  if (::ftruncate(countFd, 0) != 0 || ::pwrite(countFd, text, static_cast<size_t>(n), 0) != n)
    std::perror("delay_proxy: count file");
}

int ConnectServer(const char* path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    std::perror("delay_proxy: connect to the server");
    ::close(fd);
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fputs("usage: delay_proxy PORT SOCKET DELAY_MS COUNT_FILE\n", stderr);
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  const int port = std::atoi(argv[1]);
  const char* socketPath = argv[2];
  const auto delay = std::chrono::milliseconds(std::atoi(argv[3]));
  countFd = ::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (countFd < 0) {
    std::perror("delay_proxy: count file");
    return 1;
  }
  WriteCount();

  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0) {
    std::perror("delay_proxy: listen");
    return 1;
  }

  std::vector<std::unique_ptr<Pair>> pairs;
  for (;;) {
    // Pass on what is due; find when the next chunk will be.
    const Clock::time_point now = Clock::now();
    int timeoutMs = -1;
    for (auto& pair : pairs)
      for (Flow* flow : {&pair->up, &pair->down}) {
        while (!flow->queue.empty() && flow->queue.front().due <= now) {
          if (!WriteAll(flow->to, flow->queue.front().bytes)) flow->closed = true;
          flow->queue.pop_front();
        }
        if (!flow->queue.empty()) {
          const auto wait = std::chrono::ceil<std::chrono::milliseconds>(flow->queue.front().due - now).count();
          if (timeoutMs < 0 || wait < timeoutMs) timeoutMs = static_cast<int>(wait);
        }
      }
    // A pair ends once either side has closed and nothing is left to pass on.
    for (auto it = pairs.begin(); it != pairs.end();) {
      Pair& p = **it;
      if ((p.up.closed || p.down.closed) && p.up.queue.empty() && p.down.queue.empty()) {
        ::close(p.up.from);
        ::close(p.up.to);
        it = pairs.erase(it);
      } else {
        ++it;
      }
    }

    std::vector<pollfd> fds{{listener, POLLIN, 0}};
    std::vector<Flow*> flows{nullptr};
    for (auto& pair : pairs)
      for (Flow* flow : {&pair->up, &pair->down})
        if (!flow->closed) {
          fds.push_back({flow->from, POLLIN, 0});
          flows.push_back(flow);
        }
    if (::poll(fds.data(), fds.size(), timeoutMs) < 0 && errno != EINTR) {
      std::perror("delay_proxy: poll");
      return 1;
    }
    const Clock::time_point arrived = Clock::now();
    if (fds[0].revents & POLLIN) {
      const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        const int server = ConnectServer(socketPath);
        if (server < 0) {
          ::close(client);
        } else {
          ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
          auto pair = std::make_unique<Pair>();
          pair->up.from = client;
          pair->up.to = server;
          pair->down.from = server;
          pair->down.to = client;
          pairs.push_back(std::move(pair));
        }
      }
    }
    for (std::size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Flow* flow = flows[i];
      char buffer[65536];
      const ssize_t n = ::read(flow->from, buffer, sizeof buffer);
      if (n <= 0) {
        flow->closed = true;
        continue;
      }
      flow->queue.push_back({arrived + delay, std::string(buffer, static_cast<std::size_t>(n))});
      for (auto& pair : pairs) {
        if (flow == &pair->up) pair->clientSpoke = true;
        if (flow == &pair->down && pair->clientSpoke) {
          pair->clientSpoke = false;
          ++trips;
          WriteCount();
        }
      }
    }
  }
}
