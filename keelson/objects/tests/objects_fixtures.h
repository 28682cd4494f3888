// Test classes for the object model: a KSObject subclass that counts its
// deallocations, and a helper that runs a block and reports the exception
// it raised.
#pragma once

#include <functional>
#include <string>

#include "keelson/objects/KSObject.h"

struct Counted : KSObject {
  KS_CLASS_FACE(Counted)
  int tag;
};

// Deallocations of Counted instances so far.
extern int countedDeallocs;

inline Counted* newCounted() { return Counted::class_()->alloc(); }

// What a block raised: empty name when it raised nothing.
struct Raised {
  std::string name;
  std::string reason;
};
Raised raisedBy(const std::function<void()>& block);
