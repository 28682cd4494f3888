// KSUnarchiver, the coder that reads a typed stream back: streams of
// versions 3 and 4, in either byte order ("streamtyped" as written here,
// "typedstream" with its numbers byte-swapped). Archives come from outside:
// every read checks the bytes left first, a label must name an item already
// defined and of the kind expected, no count makes it allocate more than
// the bytes left can fill, objects nest to a bounded depth, and an
// allow-list hook (process-wide and per unarchiver) is asked before a class
// named by the archive is looked up. Decoded objects stay owned by the
// unarchiver until it is deallocated.
//
//   id graph = KSUnarchiver::class_()->unarchiveObjectWithData(archive);
#pragma once

#include "keelson/objects/KSCoder.h"

struct KSMapTable;
struct KSMutableDictionary;
struct _KSArchiverData;

// Answers whether objects of the class named className (after name
// substitution) may be decoded. Null allows every class.
typedef BOOL (*KSUnarchiverClassFilter)(const char* className);

extern "C" {
// The process-wide filter, asked before each unarchiver's own.
void KSSetUnarchiverClassFilter(KSUnarchiverClassFilter filter);
KSUnarchiverClassFilter KSUnarchiverClassFilterInUse(void);
}

namespace ks::typedstream {
// One pointer label: what it stands for and how far its object has come.
struct LabelEntry {
  void* pointer;
  uint8_t kind;         // object, class or C string
  uint8_t decoding;     // its object's initWithCoder: is running
  uint8_t referenced;   // it was referred to meanwhile
  uint8_t freed;        // its initializer freed it meanwhile
};
// How deep objects may nest inside one another's contents.
constexpr uint32_t kMostObjectNesting = 512;
}  // namespace ks::typedstream

struct KSUnarchiver : KSCoder {
  template <class Self>
  struct Meta : KSCoder::Meta<Self> {
    // The first object of the archive, autoreleased; nil for data that is not an archive.
    id unarchiveObjectWithData(KSData* data) {
      return ks::send<id>(this, ks::sel<"unarchiveObjectWithData:">(), data);
    }
    id unarchiveObjectWithFile(KSString* path) {
      return ks::send<id>(this, ks::sel<"unarchiveObjectWithFile:">(), path);
    }
    // Process-wide: classes archived as archivedName are read as className.
    void decodeClassName_asClassName(KSString* archivedName, KSString* className) {
      ks::send<void>(this, ks::sel<"decodeClassName:asClassName:">(), archivedName, className);
    }
    KSString* classNameDecodedForArchiveClassName(KSString* archivedName) {
      return ks::send<KSString*>(this, ks::sel<"classNameDecodedForArchiveClassName:">(), archivedName);
    }
  };
  KS_CLASS_FACE(KSUnarchiver)

  _KSArchiverData* _archive;                // a private copy of the archive
  uint32_t cursor;                          // offset of the next byte
  KSZone* _objectZone;                      // where decoded objects and strings are made
  uint32_t _systemVersion;
  int8_t streamerVersion;                   // 3 or 4
  ks::typedstream::LabelEntry* labels;      // by label + 110
  uint32_t labelCount, labelCapacity;
  char** strings;                           // shared strings by label + 110
  uint32_t stringCount, stringCapacity, stringGrowth;
  KSMapTable* classVersions;                // class name used -> version in the archive
  KSMutableDictionary* map;                 // this unarchiver's class-name substitutions
  id* unarchived;                           // every object decoded, released with the unarchiver
  uint32_t unarchivedCount, unarchivedCapacity;
  KSUnarchiverClassFilter classFilter;      // this unarchiver's allow-list, null for all
  uint32_t nesting;                         // objects being decoded inside one another
  id* freedEarly;                           // objects freed by their own initializer while referred to
  uint32_t freedEarlyCount;

  // A copy of data's bytes, nil (the receiver released) when it is not an
  // archive; nil data raises.
  KSUnarchiver* initForReadingWithData(KSData* archive) {
    return ks::send<KSUnarchiver*>(this, ks::sel<"initForReadingWithData:">(), archive);
  }
  // Every label that stands for object now stands for replacement.
  void replaceObject_withObject(id object, id replacement) {
    ks::send<void>(this, ks::sel<"replaceObject:withObject:">(), object, replacement);
  }
  BOOL isAtEnd() { return ks::send<BOOL>(this, ks::sel<"isAtEnd">()); }
  KSData* data() { return ks::send<KSData*>(this, ks::sel<"data">()); }
  void decodeClassName_asClassName(KSString* archivedName, KSString* className) {
    ks::send<void>(this, ks::sel<"decodeClassName:asClassName:">(), archivedName, className);
  }
  KSString* classNameDecodedForArchiveClassName(KSString* archivedName) {
    return ks::send<KSString*>(this, ks::sel<"classNameDecodedForArchiveClassName:">(), archivedName);
  }
  void setClassFilter(KSUnarchiverClassFilter filter) {
    ks::send<void>(this, ks::sel<"setClassFilter:">(), reinterpret_cast<void*>(filter));
  }
};
