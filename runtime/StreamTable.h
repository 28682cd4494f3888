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

  // From the base library's category KSCoderExtensions1 (keelson/objects):
  // the value of key, decoded when first asked for (getObject_new); nil for
  // none or while it cannot be decoded.
  id valueForStreamKey(const void* key) { return ks::send<id>(this, ks::sel<"valueForStreamKey:">(), key); }
  // nextState:key:value: with the value decoded into *object.
  BOOL nextStreamState_key_value(HashTableState* state, const void** key, id* object) {
    return ks::send<BOOL>(this, ks::sel<"nextStreamState:key:value:">(), state, key, object);
  }
  // Releases the keys that are objects and frees every pickle with its object.
  StreamTable* freeObjects() { return ks::send<StreamTable*>(this, ks::sel<"freeObjects">()); }
};
