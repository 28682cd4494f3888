// Objects for the hashed-collection tests: a root class whose instances
// count their retains and releases, hash to a chosen value and are equal
// when their equality keys are, and a text class standing in for strings.
// Every retain, release and description is logged in order, and every
// hash and isEqual: is counted, so tests can check what a table sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/ks_runtime.h"

struct HashTestText : obrt_object {
  struct Meta : obrt_class {};
  KS_CLASS_FACE(HashTestText)
  const char* text;
};

struct HashTestObject : obrt_object {
  struct Meta : obrt_class {};
  KS_CLASS_FACE(HashTestObject)
  const char* name;
  uint32_t hashValue;
  int equalityKey;
  int retains;  // retains minus releases
  HashTestText description;

  // An object named name (also its text), living where the caller puts it.
  HashTestObject(const char* name, uint32_t hashValue, int equalityKey);
  HashTestObject(const HashTestObject&) = delete;
  HashTestObject& operator=(const HashTestObject&) = delete;
};

// What the test objects were sent, in order: "retain a", "release b", ...
struct HashTestLog {
  std::vector<std::string> events;
  int hashSends = 0;
  int isEqualSends = 0;
  void clear() { *this = HashTestLog(); }
};
HashTestLog& hashTestLog();
