// KSArchiver, the coder that writes a graph of objects and C values as a
// typed stream appended to a mutable data object. Objects, classes and C
// strings are written once and referred to by labels afterwards; type
// strings, class names and C strings are shared strings written once too.
// encodeRootObject: walks the graph twice: a discovery pass that writes
// nothing (so conditional objects know what is archived anyway), then the
// writing pass.
//
//   KSData* archive = KSArchiver::class_()->archivedDataWithRootObject(graph);
#pragma once

#include "keelson/objects/KSCoder.h"

struct KSHashTable;
struct KSMapTable;
struct KSMutableDictionary;

struct KSArchiver : KSCoder {
  template <class Self>
  struct Meta : KSCoder::Meta<Self> {
    // New autoreleased data holding the header and the root object's graph.
    KSData* archivedDataWithRootObject(id root) {
      return ks::send<KSData*>(this, ks::sel<"archivedDataWithRootObject:">(), root);
    }
    // Writes that data to path atomically; answers whether it was written.
    BOOL archiveRootObject_toFile(id root, KSString* path) {
      return ks::send<BOOL>(this, ks::sel<"archiveRootObject:toFile:">(), root, path);
    }
    // Process-wide: the name written for classes named trueName.
    void encodeClassName_intoClassName(KSString* trueName, KSString* archivedName) {
      ks::send<void>(this, ks::sel<"encodeClassName:intoClassName:">(), trueName, archivedName);
    }
    KSString* classNameEncodedForTrueClassName(KSString* trueName) {
      return ks::send<KSString*>(this, ks::sel<"classNameEncodedForTrueClassName:">(), trueName);
    }
  };
  KS_CLASS_FACE(KSArchiver)

  KSMutableData* mdata;           // null while the root's graph is being discovered
  KSMapTable* pointerTable;       // object, class or C-string pointer -> label
  KSMapTable* stringTable;        // C string (owned copy) -> string label
  KSHashTable* ids;               // replacements met while discovering the root's graph
  KSMutableDictionary* map;       // this archiver's class-name substitutions
  KSMapTable* replacementTable;   // object -> replacement
  KSMutableData* _discovered;     // the data detached for the discovery pass

  // Retains data and appends the header; nil raises.
  KSArchiver* initForWritingWithMutableData(KSMutableData* data) {
    return ks::send<KSArchiver*>(this, ks::sel<"initForWritingWithMutableData:">(), data);
  }
  // From now on replacement is archived wherever object is met.
  void replaceObject_withObject(id object, id replacement) {
    ks::send<void>(this, ks::sel<"replaceObject:withObject:">(), object, replacement);
  }
  void encodeClassName_intoClassName(KSString* trueName, KSString* archivedName) {
    ks::send<void>(this, ks::sel<"encodeClassName:intoClassName:">(), trueName, archivedName);
  }
  KSString* classNameEncodedForTrueClassName(KSString* trueName) {
    return ks::send<KSString*>(this, ks::sel<"classNameEncodedForTrueClassName:">(), trueName);
  }
  KSMutableData* archiverData() { return ks::send<KSMutableData*>(this, ks::sel<"archiverData">()); }
  KSMutableData* data() { return ks::send<KSMutableData*>(this, ks::sel<"data">()); }
};
