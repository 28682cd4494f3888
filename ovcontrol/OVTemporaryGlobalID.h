// OVTemporaryGlobalID, the global ID of an object inserted but not yet
// saved: 12 unique bytes (sequence number, process ID, time, host address,
// in the byte order archives carry) and its own reference count. No two IDs
// made by one process have equal bytes; the time field never runs backwards.
#pragma once

#include "ovcontrol/OVGlobalID.h"

struct OVTemporaryGlobalID : OVGlobalID {
  template <class Self>
  struct Meta : OVGlobalID::Meta<Self> {
    // Fills the 12 bytes at bytes with a value no other call answers.
    void assignGloballyUniqueBytes(uint8_t* bytes) {
      ks::send<void>(this, ks::sel<"assignGloballyUniqueBytes:">(), bytes);
    }
  };
  KS_CLASS_FACE(OVTemporaryGlobalID)

  uint32_t _refCount;  // retains beyond the first
  uint8_t _bytes[12];  // bytes 0-1 sequence (big-endian), 2-3 process ID (low byte first),
                       // 4-7 seconds since 1970 (big-endian), 8-11 IPv4 address (network order)
};

namespace ov {

// The clock the generator reads: seconds since 1970. A test holds it still
// to run through a second's 65 536 sequence numbers; null restores the C
// library's time. Answers the clock it replaces.
using GlobalIDClock = uint32_t (*)();
GlobalIDClock setGlobalIDClock(GlobalIDClock clock);

}  // namespace ov
