// The default adaptor's open connections: a bounded table of slots, each
// holding a socket, its state, the times its time-outs count from and the
// bytes it has sent that no request has taken yet (velora::Connection). A
// connection waits in the listener until its request head is whole and,
// when the request has a body, until the body is whole too; meanwhile an
// idle one (not a byte of its next request), one with an unfinished head
// and one with an unfinished body each have a time-out. When the table is
// full, idle connections past half of it make room for a new one, the
// oldest idle first; a cap on the connections from one address is a
// setting. The table belongs to the listener thread, but for the slot of
// a connection a worker is serving, which that worker alone uses (it finds
// it by socket through workerSlotOf) until it stores Waiting in its state:
// from then on the slot is the listener's again, and what the worker wrote
// before is seen by a listener that read that state.
//
//   velora::ConnectionTable table(velora::maximumConnections());
//   int slot = table.add(socket, now);    // -1: the bound is reached
//   table.collectExpired(now, idleMs, headMs, bodyMs, idle, unfinished);
#pragma once

#include <cstddef>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "velora/server/VLChunkedBody.h"
#include "velora/server/VLInputBuffer.h"

namespace velora {

// The most connections open at once: the user default
// "VLMaximumConnections", 1024 when absent or below 1.
int maximumConnections();
// The most connections open at once from one client address: the user
// default "VLMaximumConnectionsPerAddress"; 0 (none) when absent or below 1.
int maximumConnectionsPerAddress();
// Milliseconds a connection may stay open without a byte of its next
// request: "VLConnectionIdleTimeOut" in seconds (fractions allowed), 15
// when absent; 0 or less: no limit.
long idleTimeOutMilliseconds();
// Milliseconds from the first byte of a request until its head must be
// whole: "VLRequestHeadTimeOut" in seconds, 30 when absent; 0 or less: no limit.
long headTimeOutMilliseconds();

// What a connection has sent and how far its request has come.
struct Connection {
  InputBuffer input;
  size_t headScanned = 0;  // bytes of input looked at for the end of the head
  // A body is awaited: the request is whole once input holds need bytes
  // (a content-length), or once chunks is done reading them (chunked).
  bool awaitingBody = false;
  bool chunked = false;
  size_t need = 0;
  size_t scanned = 0;  // bytes of input chunks has read
  ChunkedBody chunks;
  bool peerClosed = false;  // the peer will send nothing more
};

struct ConnectionTable {
  enum class State : uint8_t { Free, Waiting, Busy };
  struct Slot {
    int socket = -1;
    std::atomic<State> state{State::Free};
    long since = 0;      // when it began to wait for its next request, or for its body
    long headBegan = 0;  // when the first byte of that request came; 0: none yet
    uint32_t address = 0;  // the peer's IPv4 address when counted per address; 0: not counted
    Connection connection;
    // Waiting without a byte of a request.
    bool idle() const { return state == State::Waiting && headBegan == 0 && !connection.awaitingBody; }
  };

  explicit ConnectionTable(int capacity);

  int capacity() const { return static_cast<int>(slots_.size()); }
  // Slots ever used; a freed slot is reused before a new one is taken.
  int used() const { return used_; }
  // Slots holding a connection.
  int open() const { return open_; }
  int socketAt(int slot) const { return slots_[static_cast<size_t>(slot)].socket; }
  Slot& at(int slot) { return slots_[static_cast<size_t>(slot)]; }
  // The slot now holding socket (waiting since now, from address when it
  // is counted), or -1 when the table is full.
  int add(int socket, long now, uint32_t address = 0);
  // The slot holding socket, or -1 (the listener's own look-up).
  int slotOf(int socket) const;
  // The connection of the socket a worker was given; any thread.
  Connection* connectionOf(int socket);
  // The slot of the socket a worker was given, or -1; any thread.
  int workerSlotOf(int socket);
  void free(int slot);
  // Every slot free and unused (the sockets are the caller's to close).
  void clear();
  // Connections open from address (counted ones only).
  int openFrom(uint32_t address) const;
  // The idle connection that has waited longest, from address when it is
  // not 0; -1 when there is none. *count: how many are idle (from address).
  // One whose request has come but is not read yet is not idle: closing it
  // would drop a client that was only slower to be read than the flood.
  int oldestIdle(uint32_t address, int* count) const;
  // The waiting connections whose time ran out at now: those without a
  // byte of a request into idle, those with an unfinished head or body
  // into unfinished.
  void collectExpired(long now, long idleMs, long headMs, long bodyMs, std::vector<int>& idle,
                      std::vector<int>& unfinished) const;

 private:
  std::vector<Slot> slots_;
  std::vector<int> bySocket_;  // socket number to slot; -1 for none
  std::mutex growing_;         // held while bySocket_ grows, and by workers looking in it
  std::unordered_map<uint32_t, int> byAddress_;
  int used_ = 0;
  int open_ = 0;
};

}  // namespace velora
