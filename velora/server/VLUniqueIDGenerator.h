// VLUniqueIDGenerator, the one generator of session IDs and of the keys of
// data served for dynamic elements. An ID is random characters from the
// operating system's generator (getrandom), each uniform over the 62-letter
// alphabet "0-9a-zA-Z", followed by a process-wide counter in base 62,
// least significant digit first:
//
//   long ID  (sessions):  22 random characters + 1 to 6 counter digits (23 to 28)
//   short ID (data keys): 10 random characters + 1 to 6 counter digits (11 to 16)
//
// 22 random characters carry over 130 bits, so a session ID cannot be
// guessed from others; the counter keeps IDs of one process distinct. Every
// ID is made under one recursive lock; the first generator made is the
// shared one, and any later init answers it.
//
//   KSString* sessionID = VLUniqueIDGenerator::class_()->sharedInstance()->longUniqueID();
#pragma once

#include <cstdint>

#include "keelson/objects/KSObject.h"

struct KSString;

struct VLUniqueIDGenerator : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    Self* sharedInstance() { return ks::send<Self*>(this, ks::sel<"sharedInstance">()); }
  };
  KS_CLASS_FACE(VLUniqueIDGenerator)

  // Kept for callers of the older interface: the IDs take no seed, so it
  // changes nothing they depend on.
  void randomize() { ks::send<void>(this, ks::sel<"randomize">()); }
  KSString* longUniqueID() { return ks::send<KSString*>(this, ks::sel<"longUniqueID">()); }
  KSString* shortUniqueID() { return ks::send<KSString*>(this, ks::sel<"shortUniqueID">()); }
};

namespace velora {
// The counter as the next ID will see it minus one (the count of IDs issued
// since the process started, modulo 2^32); tests set it to reach a wrap.
uint32_t uniqueIDCounter();
void setUniqueIDCounter(uint32_t value);
}  // namespace velora
