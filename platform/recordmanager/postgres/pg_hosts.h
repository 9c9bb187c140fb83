// A connection string of several hosts, one attempt per host. libpq moves on
// to a name's next host after connect_timeout only when it connects by
// blocking; a connection made step by step, as ours are (so that every wait
// stays within the call's bound), would stay on a host whose machine took the
// connection and then fell silent (hung, or frozen) until the whole bound had
// passed, never trying the node that took over. So each host is tried on its
// own, each within its own bound, in the name's order.
#pragma once

#include <string>
#include <vector>

namespace rm::pg {

// The libpq parameters of one host's attempt: the name's own parameters
// with `host`, `hostaddr` and `port` narrowed to that host's, as keyword and
// value pairs for PQconnectStartParams (expand_dbname 0). A name of one host
// (or none, which leaves libpq's environment and defaults to choose) gives
// one attempt holding the name's parameters as they are. Empty when libpq
// cannot read the name, which the caller then hands to libpq unchanged for
// its own message.
struct HostAttempt {
  std::vector<std::string> keywords, values;
  std::string where;  // the host and port, for the attempt's message
};
std::vector<HostAttempt> HostAttempts(const std::string& connection);

}  // namespace rm::pg
