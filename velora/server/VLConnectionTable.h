// The default adaptor's open connections: a bounded table of slots, each
// holding a socket, whether a worker has it, and the times its time-outs
// count from. A connection waits in the listener until its request head is
// whole; meanwhile an idle one (not a byte of its next request) and one
// with an unfinished head each have a time-out. The table belongs to the
// listener thread alone.
//
//   velora::ConnectionTable table(velora::maximumConnections());
//   int slot = table.add(socket, now);    // -1: the bound is reached
//   table.collectExpired(now, idleMs, headMs, idle, unfinished);
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velora {

// The most connections open at once: the user default
// "VLMaximumConnections", 1024 when absent or below 1.
int maximumConnections();
// Milliseconds a connection may stay open without a byte of its next
// request: "VLConnectionIdleTimeOut" in seconds (fractions allowed), 15
// when absent; 0 or less: no limit.
long idleTimeOutMilliseconds();
// Milliseconds from the first byte of a request until its head must be
// whole: "VLRequestHeadTimeOut" in seconds, 30 when absent; 0 or less: no limit.
long headTimeOutMilliseconds();

struct ConnectionTable {
  enum class State : uint8_t { Free, Waiting, Busy };
  struct Slot {
    int socket = -1;
    State state = State::Free;
    long since = 0;      // when it began to wait for its next request
    long headBegan = 0;  // when the first byte of that request came; 0: none yet
  };

  explicit ConnectionTable(int capacity);

  int capacity() const { return static_cast<int>(slots_.size()); }
  // Slots ever used; a freed slot is reused before a new one is taken.
  int used() const { return used_; }
  int socketAt(int slot) const { return slots_[static_cast<size_t>(slot)].socket; }
  Slot& at(int slot) { return slots_[static_cast<size_t>(slot)]; }
  // The slot now holding socket (waiting since now), or -1 when the table is full.
  int add(int socket, long now);
  // The slot holding socket, or -1.
  int slotOf(int socket) const;
  void free(int slot);
  // Every slot free and unused (the sockets are the caller's to close).
  void clear();
  // The waiting connections whose time ran out at now: those without a
  // byte of a request into idle, those with an unfinished head into unfinished.
  void collectExpired(long now, long idleMs, long headMs, std::vector<int>& idle, std::vector<int>& unfinished) const;

 private:
  std::vector<Slot> slots_;
  std::vector<int> bySocket_;  // socket number to slot; -1 for none
  int used_ = 0;
};

}  // namespace velora
