// What the zones' state says about every block at once, read inline by the
// code that frees objects at every turn: until a child zone is made, every
// block is of the default zone, and asking KXZoneFromPtr costs a call into
// this library for that answer.
#pragma once

#include <atomic>

// Set (release) when the first child zone is made, never cleared.
extern std::atomic<bool> obrt_childZonesExist [[gnu::visibility("default")]];

// Whether every block is of the default zone (acquire: a block of a child
// zone made on another thread is seen with the flag).
inline bool obrt_onlyDefaultZone() { return !obrt_childZonesExist.load(std::memory_order_acquire); }
