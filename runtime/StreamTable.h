// StreamTable, a HashTable whose values are pickles: archived objects, kept
// as their bytes and decoded when first asked for (the base library's
// category does the coding). Its value type is "!", a word that typed
// streams do not write, since a pickle is written by the table itself.
#pragma once

#include "runtime/HashTable.h"

// The value record of a StreamTable: the decoded object (nil until first
// asked for; the pickle owns one reference to it), the archived bytes
// (allocated in the table's zone) and their count; then the class
// allow-list of the reader that read the table from an archive (null for
// none), which the decoding of the value asks as well.
struct StreamTablePickle {
  id object;
  char* bytes;
  int32_t length;
  BOOL (*classFilter)(const char* className);
};

struct StreamTable : HashTable {
  KS_CLASS_FACE(StreamTable)

  // An empty table of keys of type keyType.
  StreamTable* initKeyDesc(const char* keyType) {
    return ks::send<StreamTable*>(this, ks::sel<"initKeyDesc:">(), keyType);
  }
};
