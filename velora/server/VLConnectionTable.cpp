// The connection table and the user defaults that bound it. Time-outs are
// read as numbers of seconds with fractions, so tests can make them short.
#include "velora/server/VLConnectionTable.h"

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

}  // namespace

int maximumConnections() {
  id value = defaultValue(ks::str<"VLMaximumConnections">());
  int count = value ? ks::send<int>(value, ks::sel<"intValue">()) : 0;
  return count > 0 ? count : 1024;
}

long idleTimeOutMilliseconds() { return milliseconds(ks::str<"VLConnectionIdleTimeOut">(), 15); }

long headTimeOutMilliseconds() { return milliseconds(ks::str<"VLRequestHeadTimeOut">(), 30); }

ConnectionTable::ConnectionTable(int capacity) : slots_(static_cast<size_t>(capacity > 0 ? capacity : 1)) {}

int ConnectionTable::add(int socket, long now) {
  if (socket < 0) return -1;
  int slot = -1;
  for (int i = 0; i < used_ && slot < 0; i++)
    if (slots_[static_cast<size_t>(i)].state == State::Free) slot = i;
  if (slot < 0 && used_ < capacity()) slot = used_++;
  if (slot < 0) return -1;
  slots_[static_cast<size_t>(slot)] = Slot{socket, State::Waiting, now, 0};
  if (bySocket_.size() <= static_cast<size_t>(socket)) bySocket_.resize(static_cast<size_t>(socket) + 1, -1);
  bySocket_[static_cast<size_t>(socket)] = slot;
  return slot;
}

int ConnectionTable::slotOf(int socket) const {
  if (socket < 0 || static_cast<size_t>(socket) >= bySocket_.size()) return -1;
  return bySocket_[static_cast<size_t>(socket)];
}

void ConnectionTable::free(int slot) {
  Slot& s = slots_[static_cast<size_t>(slot)];
  if (s.socket >= 0 && static_cast<size_t>(s.socket) < bySocket_.size()) bySocket_[static_cast<size_t>(s.socket)] = -1;
  s = Slot{};
}

void ConnectionTable::clear() {
  std::fill(slots_.begin(), slots_.end(), Slot{});
  bySocket_.clear();
  used_ = 0;
}

void ConnectionTable::collectExpired(long now, long idleMs, long headMs, std::vector<int>& idle,
                                     std::vector<int>& unfinished) const {
  for (int i = 0; i < used_; i++) {
    const Slot& s = slots_[static_cast<size_t>(i)];
    if (s.state != State::Waiting) continue;
    if (s.headBegan == 0) {
      if (idleMs > 0 && now - s.since >= idleMs) idle.push_back(i);
    } else if (headMs > 0 && now - s.headBegan >= headMs) {
      unfinished.push_back(i);
    }
  }
}

}  // namespace velora
