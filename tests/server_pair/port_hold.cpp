#include "tests/server_pair/port_hold.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace pairtest {
namespace {

// Reads exactly `n` bytes within a second each; false when the client
// went away or stayed silent.
bool ReadAll(int fd, char* at, std::size_t n) {
  while (n > 0) {
    pollfd p{fd, POLLIN, 0};
    // The one-second limit is per read, so a client trickling bytes can take longer than a second
    // in all.
    if (::poll(&p, 1, 1000) <= 0) return false;
    const ssize_t got = ::read(fd, at, n);
    if (got <= 0) return false;
    at += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

std::uint32_t Int32(const char* at) {
  // Protocol integers are big-endian: bytes 00 00 00 08 give 8.
  return static_cast<std::uint32_t>(static_cast<unsigned char>(at[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(at[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(at[2])) << 8 | static_cast<unsigned char>(at[3]);
}

// The start of the protocol as a starting postgres speaks it: no to TLS or
// GSS encryption, then "the database system is starting up" to the startup
// packet.
void AnswerStartingUp(int fd) {
  constexpr std::uint32_t kSslRequest = 80877103, kGssRequest = 80877104;
  // Encryption requests get 'N' and the same client may go on to its startup packet; after the
  // startup packet the error is sent and the loop ends.
  for (int requests = 0; requests < 3; ++requests) {
    char head[8];
    if (!ReadAll(fd, head, sizeof head)) return;
    const std::uint32_t length = Int32(head), code = Int32(head + 4);
    if (length == 8 && (code == kSslRequest || code == kGssRequest)) {
      if (::write(fd, "N", 1) != 1) return;
      continue;
    }
    // A length below 8 would underflow length - 8; the upper bound caps the allocation.
    if (length < 8 || length > 10000) return;
    std::string rest(length - 8, '\0');
    if (!ReadAll(fd, rest.data(), rest.size())) return;
    // Severity, SQLSTATE and message fields, each null-terminated, then one more null that ends
    // the list.
    const std::string fields = std::string("SFATAL") + '\0' + "VFATAL" + '\0' + "C57P03" + '\0' +
                               "Mthe database system is starting up" + '\0' + '\0';
    // The length counts its own four bytes but not the 'E' type byte.
    const auto size = static_cast<std::uint32_t>(fields.size() + 4);
    std::string message = "E";
    for (int shift = 24; shift >= 0; shift -= 8) message += static_cast<char>(size >> shift & 0xff);
    message += fields;
    if (::write(fd, message.data(), message.size()) < 0) return;
    return;
  }
}

}  // namespace

bool PortHold::Take(int port, int waitMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    // The dead postmaster's connections linger (TIME_WAIT); a listening
    // socket still refuses postgres's own bind.
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Bind fails while the killed postmaster's listener still has the port; each retry takes a
    // fresh socket, 10 ms apart.
    if (::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(s, 64) == 0) {
      socket_ = s;
      break;
    }
    ::close(s);
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Reset so that a Take after a Release serves clients again.
  stop_ = false;
  closer_ = std::thread([this] {
    while (!stop_) {
      pollfd p{socket_, POLLIN, 0};
      // The 50 ms poll lets the thread see stop_ soon; Release can still wait for a client being
      // answered.
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      AnswerStartingUp(client);
      ::close(client);
    }
  });
  return true;
}

void PortHold::Release() {
  stop_ = true;
  // Joined before closing so the thread never polls a closed or reused descriptor.
  if (closer_.joinable()) closer_.join();
  if (socket_ >= 0) ::close(socket_);
  socket_ = -1;
}

}  // namespace pairtest
