// Name resolution for hosts: a name to its official name and IPv4 addresses,
// a dotted IPv4 address back to its name. Safe from several threads at once
// (the resolver keeps no shared state of its own).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ks {

struct HostEntry {
  std::string officialName;
  std::vector<std::string> aliases;
  std::vector<std::string> addresses;  // dotted IPv4, in the resolver's order, no repeats
};

// The entry for a host name; nothing when it does not resolve to IPv4.
std::optional<HostEntry> resolveHostName(const char* name);
// The entry for a dotted IPv4 address; nothing when the text is not one
// (no lookup is made then) or the address has no name.
std::optional<HostEntry> resolveHostAddress(const char* dotted);
// How many lookups reached the system's resolver, for tests.
uint32_t hostLookupCount();

}  // namespace ks
