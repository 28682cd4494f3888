// OVKeyValueUnarchiver reads back what OVKeyValueArchiver wrote. While an
// object decodes, _propertyList is that object's own dictionary; every
// decoded object is recorded once, in decoding order, with the dictionary
// it came from, and stays alive as long as the unarchiver. A class named by
// an archive is made only when it is loaded and the typed-stream archives'
// class allow-list (KSSetUnarchiverClassFilter) allows it.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSDictionary;
struct KSMutableArray;
struct KSHashTable;

struct OVKeyValueUnarchiver : KSObject {
  KS_CLASS_FACE(OVKeyValueUnarchiver)

  KSDictionary* _propertyList;             // what the decode operations read now
  id _parent;
  id _nextParent;
  KSMutableArray* _allUnarchivedObjects;   // one _OVKeyValueArchivingContainer per decoded object
  id _delegate;                            // not retained
  KSHashTable* _awakenedObjects;           // only during awakeObjects

  OVKeyValueUnarchiver* initWithDictionary(KSDictionary* archive) {
    return ks::send<OVKeyValueUnarchiver*>(this, ks::sel<"initWithDictionary:">(), archive);
  }
  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }
  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  id parent() { return ks::send<id>(this, ks::sel<"parent">()); }

  // The entry under key decoded: nil when absent; arrays and plain
  // dictionaries decoded entry by entry; a dictionary with "class" a new
  // object (nil when the class is not loaded or not allowed).
  id decodeObjectForKey(KSString* key) { return ks::send<id>(this, ks::sel<"decodeObjectForKey:">(), key); }
  // The decoded entry turned back into an object by the delegate's
  // unarchiver:objectForReference:, when it answers that.
  id decodeObjectReferenceForKey(KSString* key) {
    return ks::send<id>(this, ks::sel<"decodeObjectReferenceForKey:">(), key);
  }
  // YES only for the text "YES".
  BOOL decodeBoolForKey(KSString* key) { return ks::send<BOOL>(this, ks::sel<"decodeBoolForKey:">(), key); }
  // The entry's intValue; 0 when absent.
  int decodeIntForKey(KSString* key) { return ks::send<int>(this, ks::sel<"decodeIntForKey:">(), key); }

  // The two passes after decoding, each from the last decoded object to
  // the first.
  void finishInitializationOfObjects() { ks::send<void>(this, ks::sel<"finishInitializationOfObjects">()); }
  void awakeObjects() { ks::send<void>(this, ks::sel<"awakeObjects">()); }
  // Awakens object unless it is awake already; for awakeFromKeyValueUnarchiver:.
  void ensureObjectAwake(id object) { ks::send<void>(this, ks::sel<"ensureObjectAwake:">(), object); }
};
