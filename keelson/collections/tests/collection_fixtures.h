// Test classes for the array, dictionary and enumerator tests: keys that
// hash and compare by a number and copy like strings (an immutable key
// copies as itself, a mutable one as a new immutable key); an array and a
// dictionary of their own that only answer the primitives, to reach the
// clusters' general paths; an enumerator over a C array; and a coder that
// keeps what it is given on a tape and plays it back.
#pragma once

#include <string>
#include <vector>

#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/tests/objects_test_support.h"

struct TestKey : KSObject {
  KS_CLASS_FACE(TestKey)
  int value;
  BOOL isMutable;
};
// A new key the caller owns.
TestKey* newKey(int value, bool isMutable = false);
// Deallocations of TestKey instances so far.
extern int testKeyDeallocs;

// Answers count and objectAtIndex: over a C array it does not own;
// claimedCount, when set, is the count it answers instead.
struct ListArray : KSArray {
  KS_CLASS_FACE(ListArray)
  id* items;
  uint32_t itemCount;
  uint32_t claimedCount;
};
ListArray* newListArray(id* items, uint32_t count);

// Answers the primitives by asking a concrete dictionary it retains.
struct WrappedDictionary : KSDictionary {
  KS_CLASS_FACE(WrappedDictionary)
  KSDictionary* inner;
};
WrappedDictionary* newWrappedDictionary(KSDictionary* inner);

// Hands out items[0..count) one by one.
struct ListEnumerator : KSEnumerator {
  KS_CLASS_FACE(ListEnumerator)
  id* items;
  uint32_t count;
  uint32_t next;
};

// One value a TestCoder was given: an int or an object it retains.
struct TapeEntry {
  char type;  // 'i' or '@'
  int32_t number;
  id object;
};

struct TestCoder : KSObject {
  KS_CLASS_FACE(TestCoder)
  std::vector<TapeEntry>* tape;
  size_t position;  // the next entry to decode
};
// A coder with an empty tape; freeCoder releases what the tape holds.
TestCoder* newCoder();
void freeCoder(TestCoder* coder);
// Encodes root into a fresh coder, then decodes a new object of the class
// root names for the coder; the caller owns the result.
id archiveRoundTrip(id root);

// Runs threads threads at once (started through the runtime, so the
// process counts as multithreaded), each sending object rounds retains and
// a release after every second one; returns when all have finished, the
// object then holding threads * rounds / 2 more references.
void retainFromThreads(id object, int threads, int rounds);

