/*
 * Splits a libpq connection string into one keyword and value set per host. PQconninfoParse reads
 * the string, the host, hostaddr and port lists are split apart, every other set parameter is
 * copied into each attempt, and then the i-th entry of each list is added to attempt i.
 */
#include "platform/recordmanager/postgres/pg_hosts.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace rm::pg {
namespace {

// A null or empty list gives no items, and empty items are kept: "a,,b" gives three with an empty
// middle, and a trailing comma gives an empty last one.
std::vector<std::string> Split(const char* list) {
  std::vector<std::string> items;
  if (list == nullptr || *list == '\0') return items;
  std::string_view rest(list);
  for (;;) {
    const std::size_t comma = rest.find(',');
    items.emplace_back(rest.substr(0, comma));
    if (comma == std::string_view::npos) return items;
    rest.remove_prefix(comma + 1);
  }
}

// The i-th of a list that gives one item per host, or its only item for all.
std::string Nth(const std::vector<std::string>& items, std::size_t i) {
  if (items.empty()) return {};
  // A list shorter than i+1 but longer than one gives an empty item, which add() then leaves out.
  return items.size() == 1 ? items[0] : i < items.size() ? items[i] : std::string();
}

}  // namespace

std::vector<HostAttempt> HostAttempts(const std::string& connection) {
  PQconninfoOption* options = PQconninfoParse(connection.c_str(), nullptr);
  if (options == nullptr) return {};
  HostAttempt common;
  std::vector<std::string> hosts, addresses, ports;
  for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
    // Unset parameters stay out, so that libpq reads them from the
    // environment (PGHOST, PGPASSWORD, ...) as it would.
    if (o->val == nullptr) continue;
    if (std::strcmp(o->keyword, "host") == 0) hosts = Split(o->val);
    else if (std::strcmp(o->keyword, "hostaddr") == 0) addresses = Split(o->val);
    else if (std::strcmp(o->keyword, "port") == 0) ports = Split(o->val);
    else {
      common.keywords.emplace_back(o->keyword);
      common.values.emplace_back(o->val);
    }
  }
  PQconninfoFree(options);
  // Ports do not add attempts: with host "a,b" and port "5432" there are two attempts, each on
  // port 5432.
  const std::size_t count = std::max<std::size_t>({hosts.size(), addresses.size(), 1});
  std::vector<HostAttempt> attempts;
  for (std::size_t i = 0; i < count; ++i) {
    HostAttempt& a = attempts.emplace_back(common);
    const auto add = [&](const char* keyword, const std::string& value) {
      if (value.empty()) return;
      a.keywords.emplace_back(keyword);
      a.values.push_back(value);
    };
    add("host", Nth(hosts, i));
    add("hostaddr", Nth(addresses, i));
    add("port", Nth(ports, i));
    // The host name is preferred for the message, then the address: for example "a", port 5432.
    const std::string host = !Nth(hosts, i).empty() ? Nth(hosts, i) : Nth(addresses, i);
    a.where = "\"" + (host.empty() ? std::string("default host") : host) + "\"" +
              (Nth(ports, i).empty() ? std::string() : ", port " + Nth(ports, i));
  }
  return attempts;
}

}  // namespace rm::pg
