// The connection table and the user defaults that bound it. Time-outs are
// read as numbers of seconds with fractions, so tests can make them short.
#include "velora/server/VLConnectionTable.h"

#include <sys/socket.h>

#include <algorithm>

#include "keelson/os/KSUserDefaults.h"
#include "keelson/text/KSConstantString.h"

namespace velora {

namespace {

id defaultValue(KSString* key) { return KSUserDefaults::class_()->standardUserDefaults()->objectForKey(key); }

long milliseconds(KSString* key, long absentSeconds) {
  id value = defaultValue(key);
  if (!value) return absentSeconds * 1000;
  double seconds = ks::send<double>(value, ks::sel<"doubleValue">());
  return seconds > 0 ? static_cast<long>(seconds * 1000 + 0.5) : 0;
}

int positiveInteger(KSString* key) {
  id value = defaultValue(key);
  int count = value ? ks::send<int>(value, ks::sel<"intValue">()) : 0;
  return count > 0 ? count : 0;
}

}  // namespace

int maximumConnections() {
  int count = positiveInteger(ks::str<"VLMaximumConnections">());
  return count > 0 ? count : 1024;
}

int maximumConnectionsPerAddress() { return positiveInteger(ks::str<"VLMaximumConnectionsPerAddress">()); }

long idleTimeOutMilliseconds() { return milliseconds(ks::str<"VLConnectionIdleTimeOut">(), 15); }

long headTimeOutMilliseconds() { return milliseconds(ks::str<"VLRequestHeadTimeOut">(), 30); }

ConnectionTable::ConnectionTable(int capacity) : slots_(static_cast<size_t>(capacity > 0 ? capacity : 1)) {}

int ConnectionTable::add(int socket, long now, uint32_t address) {
  if (socket < 0) return -1;
  int slot = -1;
  for (int i = 0; i < used_ && slot < 0; i++)
    if (slots_[static_cast<size_t>(i)].state == State::Free) slot = i;
  if (slot < 0 && used_ < capacity()) slot = used_++;
  if (slot < 0) return -1;
  Slot& s = slots_[static_cast<size_t>(slot)];
  s.socket = socket;
  s.state = State::Waiting;
  s.since = now;
  s.headBegan = 0;
  s.address = address;
  open_++;
  if (address) byAddress_[address]++;
  if (bySocket_.size() <= static_cast<size_t>(socket)) {
    std::lock_guard<std::mutex> held(growing_);
    bySocket_.resize(static_cast<size_t>(socket) + 1, -1);
  }
  bySocket_[static_cast<size_t>(socket)] = slot;
  return slot;
}

int ConnectionTable::slotOf(int socket) const {
  if (socket < 0 || static_cast<size_t>(socket) >= bySocket_.size()) return -1;
  return bySocket_[static_cast<size_t>(socket)];
}

Connection* ConnectionTable::connectionOf(int socket) {
  int slot = workerSlotOf(socket);
  return slot < 0 ? nullptr : &slots_[static_cast<size_t>(slot)].connection;
}

int ConnectionTable::workerSlotOf(int socket) {
  std::lock_guard<std::mutex> held(growing_);
  return slotOf(socket);
}

void ConnectionTable::free(int slot) {
  Slot& s = slots_[static_cast<size_t>(slot)];
  if (s.state != State::Free) open_--;
  if (s.socket >= 0 && static_cast<size_t>(s.socket) < bySocket_.size()) bySocket_[static_cast<size_t>(s.socket)] = -1;
  if (s.address) {
    auto found = byAddress_.find(s.address);
    if (found != byAddress_.end() && --found->second <= 0) byAddress_.erase(found);
  }
  s.socket = -1;
  s.state = State::Free;
  s.since = s.headBegan = 0;
  s.address = 0;
  s.connection = Connection{};
}

void ConnectionTable::clear() {
  for (Slot& s : slots_) {
    s.socket = -1;
    s.state = State::Free;
    s.since = s.headBegan = 0;
    s.address = 0;
    s.connection = Connection{};
  }
  {
    std::lock_guard<std::mutex> held(growing_);
    bySocket_.clear();
  }
  byAddress_.clear();
  used_ = open_ = 0;
}

int ConnectionTable::openFrom(uint32_t address) const {
  auto found = byAddress_.find(address);
  return found == byAddress_.end() ? 0 : found->second;
}

int ConnectionTable::oldestIdle(uint32_t address, int* count) const {
  int oldest = -1, n = 0;
  for (int i = 0; i < used_; i++) {
    const Slot& s = slots_[static_cast<size_t>(i)];
    if (!s.idle() || (address && s.address != address)) continue;
    char byte;
    if (s.socket >= 0 && recv(s.socket, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0) continue;
    n++;
    if (oldest < 0 || s.since < slots_[static_cast<size_t>(oldest)].since) oldest = i;
  }
  if (count) *count = n;
  return oldest;
}

void ConnectionTable::collectExpired(long now, long idleMs, long headMs, long bodyMs, std::vector<int>& idle,
                                     std::vector<int>& unfinished) const {
  for (int i = 0; i < used_; i++) {
    const Slot& s = slots_[static_cast<size_t>(i)];
    if (s.state != State::Waiting) continue;
    if (s.connection.awaitingBody) {
      if (bodyMs > 0 && now - s.since >= bodyMs) unfinished.push_back(i);
    } else if (s.headBegan == 0) {
      if (idleMs > 0 && now - s.since >= idleMs) idle.push_back(i);
    } else if (headMs > 0 && now - s.headBegan >= headMs) {
      unfinished.push_back(i);
    }
  }
}

}  // namespace velora
