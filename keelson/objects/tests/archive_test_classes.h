// Small archivable classes for the typed-stream tests: a leaf holding an
// int, a pair of objects (its first optionally conditional), and a swapper
// whose initWithCoder: releases (or deallocates) its receiver and answers a
// new leaf after decoding a child that refers back to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "keelson/objects/KSObject.h"

struct KSCoder;

struct Leaf : KSObject {
  KS_CLASS_FACE(Leaf)
  int32_t value;
};

struct Pair : KSObject {
  KS_CLASS_FACE(Pair)
  id first;
  id second;
  BOOL firstIsConditional;
};

struct Swapper : KSObject {
  KS_CLASS_FACE(Swapper)
  id child;
  int32_t freesItself;  // its initializer deallocates the receiver instead of releasing it
};

Leaf* newLeaf(int32_t value);
Pair* newPair(id first, id second);

using Bytes = std::vector<uint8_t>;

// The stream header: version 4, "streamtyped", system version 1000.
Bytes header();
Bytes operator+(Bytes a, const Bytes& b);
// A counted string's bytes: its length then its characters.
Bytes counted(const std::string& text);
