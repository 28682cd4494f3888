// Host lookups through getaddrinfo and getnameinfo, which are safe from
// several threads where the older entry-returning calls are not. Only IPv4
// addresses are gathered, in dotted form.
#include "keelson/os/KSHostResolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>

namespace ks {

namespace {

std::atomic<uint32_t> lookups{0};

}  // namespace

std::optional<HostEntry> resolveHostName(const char* name) {
  if (!name || !*name) return std::nullopt;
  lookups.fetch_add(1, std::memory_order_relaxed);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;  // one answer per address, not one per socket type
  hints.ai_flags = AI_CANONNAME;
  addrinfo* found = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found) return std::nullopt;
  HostEntry entry;
  entry.officialName = found->ai_canonname ? found->ai_canonname : name;
  for (addrinfo* each = found; each; each = each->ai_next) {
    if (each->ai_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN];
    auto* address = reinterpret_cast<sockaddr_in*>(each->ai_addr);
    if (!inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) continue;
    if (std::find(entry.addresses.begin(), entry.addresses.end(), text) == entry.addresses.end())
      entry.addresses.emplace_back(text);
  }
  freeaddrinfo(found);
  if (entry.addresses.empty()) return std::nullopt;
  return entry;
}

std::optional<HostEntry> resolveHostAddress(const char* dotted) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // inet_pton takes exactly four dotted decimal parts, so names never get here.
  if (!dotted || inet_pton(AF_INET, dotted, &address.sin_addr) != 1) return std::nullopt;
  lookups.fetch_add(1, std::memory_order_relaxed);
  char name[NI_MAXHOST];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&address), sizeof address, name, sizeof name, nullptr, 0,
                  NI_NAMEREQD) != 0)
    return std::nullopt;
  char canonical[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &address.sin_addr, canonical, sizeof canonical);
  return HostEntry{name, {}, {canonical}};
}

uint32_t hostLookupCount() { return lookups.load(std::memory_order_relaxed); }

}  // namespace ks
