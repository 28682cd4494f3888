// OVKeyValueArchiver writes a graph of objects as a readable property list:
// each object becomes a dictionary whose "class" entry names its class and
// whose other entries are what it wrote. _propertyList only grows until the
// caller takes it with dictionary; nested objects and containers get
// archivers of their own that share the delegate and live for one call.
#pragma once

#include "keelson/objects/KSObject.h"

struct KSMutableDictionary;
struct KSArray;
struct KSDictionary;

struct OVKeyValueArchiver : KSObject {
  KS_CLASS_FACE(OVKeyValueArchiver)

  KSMutableDictionary* _propertyList;
  id _delegate;  // not retained

  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }
  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  // The archive built so far.
  KSDictionary* dictionary() { return ks::send<KSDictionary*>(this, ks::sel<"dictionary">()); }

  // Arrays and dictionaries are encoded entry by entry; an object that
  // answers encodeWithKeyValueArchiver: becomes its nested dictionary;
  // anything else is stored unchanged. nil, an empty array and an empty
  // dictionary store nothing.
  void encodeObject_forKey(id object, KSString* key) {
    ks::send<void>(this, ks::sel<"encodeObject:forKey:">(), object, key);
  }
  // What the delegate's archiver:referenceToEncodeForObject: answers for
  // object, or object itself when the delegate does not answer that.
  void encodeReferenceToObject_forKey(id object, KSString* key) {
    ks::send<void>(this, ks::sel<"encodeReferenceToObject:forKey:">(), object, key);
  }
  // "YES" for YES, nothing for NO.
  void encodeBool_forKey(BOOL flag, KSString* key) {
    ks::send<void>(this, ks::sel<"encodeBool:forKey:">(), flag, key);
  }
  // The integer's decimal text.
  void encodeInt_forKey(int value, KSString* key) { ks::send<void>(this, ks::sel<"encodeInt:forKey:">(), value, key); }
  void _encodeObjects_forKey(KSArray* objects, KSString* key) {
    ks::send<void>(this, ks::sel<"_encodeObjects:forKey:">(), objects, key);
  }
  void _encodeDictionary_forKey(KSDictionary* dictionary, KSString* key) {
    ks::send<void>(this, ks::sel<"_encodeDictionary:forKey:">(), dictionary, key);
  }
};
