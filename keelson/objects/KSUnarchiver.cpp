// The typed-stream reader. Every read goes through need(), which compares
// the bytes asked for with the bytes left (never an end pointer that could
// wrap) and raises the premature-end exception first. Labels index arrays
// that only grow as items are defined, so a label names nothing until its
// item was read, and each entry remembers the kind of item it stands for.
#include "keelson/objects/KSUnarchiver.h"

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSArchiverClassNames.h"
#include "keelson/objects/KSDeferredFreeing.h"
#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSTypedStream.h"
#include "keelson/objects/KSUniqueCString.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSString.h"

using ks::sel;
namespace ts = ks::typedstream;

// The unarchiver's private copy of the archive.
struct _KSArchiverData : KSData {
  KS_CLASS_FACE(_KSArchiverData)
  uint8_t* _bytes;
  uint32_t _length;
  uint8_t swap;  // multi-byte numbers are in the other byte order
};

// What an object becomes when its initializer frees it while objects
// decoded inside it still refer to it: its memory stays until the
// unarchiver ends, and retain and release do nothing, so those references
// let go of it safely.
struct _KSFreedWhileDecoded : KSObject {
  KS_CLASS_FACE(_KSFreedWhileDecoded)
};

namespace {

std::atomic<KSUnarchiverClassFilter> processFilter{nullptr};

// The objects this thread's unarchivers are decoding, by their labels.
// Freeing one is noted on its label; one that objects decoded inside it
// already refer to keeps its memory (its class becomes
// _KSFreedWhileDecoded) until its unarchiver ends.
struct Guarded {
  KSUnarchiver* owner;
  uint32_t index;
};
thread_local std::vector<Guarded> guarded;

}  // namespace

// Entries in every thread's guarded list: while it is 0, which is nearly
// always, freeing an object does not ask about this thread's list.
std::atomic<uint32_t> ks::objectsDecodedAnywhere{0};

BOOL ks::deferFreeingWhileDecoded(id object) {
  if (guarded.empty()) return NO;  // no unarchiver of this thread is decoding
  for (size_t i = guarded.size(); i-- > 0;) {
    KSUnarchiver* owner = guarded[i].owner;
    ts::LabelEntry& entry = owner->labels[guarded[i].index];
    if (entry.pointer != object || entry.freed) continue;
    entry.freed = 1;
    if (!entry.referenced) return NO;
    object->isa = _KSFreedWhileDecoded::class_();
    owner->freedEarly = static_cast<id*>(KSZoneRealloc(nullptr, owner->freedEarly, (owner->freedEarlyCount + 1) * sizeof(id)));
    owner->freedEarly[owner->freedEarlyCount++] = object;
    return YES;
  }
  return NO;
}

namespace {

enum : uint8_t { kObjectLabel = 1, kClassLabel = 2, kCStringLabel = 3 };

// ---- Reading bytes.

[[noreturn]] void premature(KSUnarchiver* self) {
  ks::raise(KSInconsistentArchiveException, "*** End of archive encountered prematurely at %u", self->cursor);
}

[[noreturn]] void unexpectedByte() { ks::raise(KSInconsistentArchiveException, "*** Incorrect archive: unexpected byte"); }

uint32_t bytesLeft(KSUnarchiver* self) { return self->_archive->_length - self->cursor; }

const uint8_t* need(KSUnarchiver* self, uint64_t count) {
  if (count > bytesLeft(self)) premature(self);
  const uint8_t* p = self->_archive->_bytes + self->cursor;
  self->cursor += static_cast<uint32_t>(count);
  return p;
}

uint8_t readByte(KSUnarchiver* self) { return *need(self, 1); }

// A number of sizeof(T) bytes in the archive's byte order.
template <class T>
T readNumber(KSUnarchiver* self) {
  uint8_t bytes[sizeof(T)];
  memcpy(bytes, need(self, sizeof(T)), sizeof(T));
  if (self->_archive->swap)
    for (size_t i = 0; i < sizeof(T) / 2; i++) std::swap(bytes[i], bytes[sizeof(T) - 1 - i]);
  T value;
  memcpy(&value, bytes, sizeof(T));
  return value;
}

// The integer whose first byte is first; 8-byte integers only when wide.
int64_t integerFrom(KSUnarchiver* self, uint8_t first, bool wide) {
  switch (first) {
    case ts::kInt16: return readNumber<int16_t>(self);
    case ts::kInt32: return readNumber<int32_t>(self);
    case ts::kInt64:
      if (!wide) ks::raise(KSRangeException, "more data than room");
      return readNumber<int64_t>(self);
    default:
      if (first >= ts::kSmallest || first < 0x80) return static_cast<int8_t>(first);
      unexpectedByte();
  }
}

int64_t readInteger(KSUnarchiver* self, bool wide = false) { return integerFrom(self, readByte(self), wide); }

// A count or length: an integer from 0 up.
uint32_t readCount(KSUnarchiver* self) {
  int64_t n = readInteger(self);
  if (n < 0) unexpectedByte();
  return static_cast<uint32_t>(n);
}

// ---- Shared strings and labels.

const char* readSharedString(KSUnarchiver* self) {
  uint8_t first = readByte(self);
  if (first == ts::kNil) return nullptr;
  if (first == ts::kNew) {
    uint32_t length = readCount(self);
    const char* bytes = reinterpret_cast<const char*>(need(self, length));
    if (self->stringCount == self->stringCapacity) {
      // Grows as the sequence 8, 13, 21, 34, ...
      uint32_t grown = self->stringCapacity ? self->stringCapacity + self->stringGrowth : 8;
      self->stringGrowth = self->stringCapacity ? self->stringCapacity : 5;
      self->strings = static_cast<char**>(KSZoneRealloc(nullptr, self->strings, grown * sizeof(char*)));
      self->stringCapacity = grown;
    }
    char* string = ts::copyCString(bytes, length);
    self->strings[self->stringCount++] = string;
    return string;
  }
  int64_t index = integerFrom(self, first, false) - ts::kFirstLabel;
  if (index < 0 || index >= self->stringCount) unexpectedByte();
  return self->strings[index];
}

ts::LabelEntry& newLabel(KSUnarchiver* self, uint8_t kind, void* pointer) {
  if (self->labelCount == self->labelCapacity) {
    uint32_t grown = self->labelCapacity ? 2 * self->labelCapacity : 256;
    self->labels = static_cast<ts::LabelEntry*>(KSZoneRealloc(nullptr, self->labels, grown * sizeof(ts::LabelEntry)));
    self->labelCapacity = grown;
  }
  self->labels[self->labelCount] = ts::LabelEntry{pointer, kind, 0, 0, 0};
  return self->labels[self->labelCount++];
}

// The entry a label read with first byte first names; it must exist and be of kind.
ts::LabelEntry& labelled(KSUnarchiver* self, uint8_t first, uint8_t kind) {
  int64_t index = integerFrom(self, first, false) - ts::kFirstLabel;
  if (index < 0 || index >= self->labelCount || self->labels[index].kind != kind)
    ks::raise(KSInconsistentArchiveException, "*** Incorrect archive: label %ld names no %s", long(index + ts::kFirstLabel),
              kind == kObjectLabel ? "object" : (kind == kClassLabel ? "class" : "C string"));
  return self->labels[index];
}

void keep(KSUnarchiver* self, id object) {
  if (!object) return;
  if (self->unarchivedCount == self->unarchivedCapacity) {
    uint32_t grown = self->unarchivedCapacity + 512;
    self->unarchived = static_cast<id*>(KSZoneRealloc(nullptr, self->unarchived, grown * sizeof(id)));
    self->unarchivedCapacity = grown;
  }
  self->unarchived[self->unarchivedCount++] = object;
}

// ---- Classes.

[[noreturn]] void classError(const char* name, const char* what) {
  ks::raise(KSInconsistentArchiveException, "*** class error for '%s': %s", name, what);
}

KSString* stringOf(const char* text) { return KSString::class_()->stringWithCString(text); }

const char* classNameUsed(KSUnarchiver* self, const char* archived) {
  if (const char* substitute = ks::archivenames::decodedName(archived)) return substitute;
  if (self->map)
    if (KSString* mapped = ks::as<KSString>(self->map->objectForKey(stringOf(archived))))
      return _KSUniqueCString(mapped->cString());
  return archived;
}

bool allowed(KSUnarchiver* self, const char* name) {
  KSUnarchiverClassFilter process = processFilter.load();
  if (process && !process(name)) return false;
  return !self->classFilter || self->classFilter(name);
}

// Reads a new class (its tag already read) and answers it.
Class readNewClass(KSUnarchiver* self) {
  ts::LabelEntry* entry = &newLabel(self, kClassLabel, nullptr);
  uint32_t index = static_cast<uint32_t>(entry - self->labels);
  const char* archived = readSharedString(self);
  int64_t version = readInteger(self);
  if (!archived) classError("NULL", "found null class");
  const char* name = classNameUsed(self, archived);
  // Asked before the name reaches the class table or a hook.
  if (!allowed(self, name)) classError(name, "class not allowed");
  Class cls = KSClassFromString(stringOf(name));
  if (!cls) classError(name, "class not loaded");
  ks::send<id>(cls, sel<"self">());  // initializes it
  void* stored = reinterpret_cast<void*>(intptr_t(version));
  if (KSMapMember(self->classVersions, name, nullptr, nullptr))
    KSMapInsert(self->classVersions, name, stored);  // the stored key is kept
  else
    KSMapInsertKnownAbsent(self->classVersions, ts::copyCString(name, static_cast<uint32_t>(strlen(name))), stored);
  self->labels[index].pointer = cls;
  return cls;
}

// A class and its superclass chain (read and discarded), without recursion.
Class readClass(KSUnarchiver* self) {
  uint8_t first = readByte(self);
  if (first == ts::kNil) return nil;
  if (first != ts::kNew) return static_cast<Class>(labelled(self, first, kClassLabel).pointer);
  Class cls = readNewClass(self);
  for (;;) {
    uint8_t next = readByte(self);
    if (next == ts::kNil) break;
    if (next != ts::kNew) {
      labelled(self, next, kClassLabel);
      break;
    }
    readNewClass(self);
  }
  return cls;
}

// ---- Objects.

bool isMutableDataClass(Class cls) {
  return cls == KSMutableData::class_() || (cls && cls == __KSConcreteMutableDataClass);
}
bool isImmutableDataClass(Class cls) { return cls == KSData::class_() || (cls && cls == __KSConcreteDataClass); }

id readObject(KSUnarchiver* self);

// Decodes the contents of a new object of class cls under the label at index.
id decodeContents(KSUnarchiver* self, Class cls, uint32_t index) {
  if (isMutableDataClass(cls) || isImmutableDataClass(cls)) {
    // Data comes back of the kind it was archived as.
    KSData* decoded = self->decodeDataObject();
    id data = isMutableDataClass(cls) ? KSRetain(decoded) : decoded->copy();
    self->labels[index].pointer = data;
    return data;
  }
  id object = ks::send<id>(cls, sel<"allocWithZone:">(), self->_objectZone);
  // Recorded first, so that references from inside its own contents resolve.
  self->labels[index].pointer = object;
  self->labels[index].decoding = 1;
  guarded.push_back(Guarded{self, index});
  ks::objectsDecodedAnywhere.fetch_add(1, std::memory_order_relaxed);
  struct Done {
    KSUnarchiver* self;
    uint32_t index;
    id original;
    bool finished = false;
    ~Done() {
      guarded.pop_back();
      ks::objectsDecodedAnywhere.fetch_sub(1, std::memory_order_relaxed);
      ts::LabelEntry& entry = self->labels[index];
      entry.decoding = 0;
      if (finished) return;
      // Its initializer raised. What it did not free and nothing refers to is freed here.
      if (!entry.freed && !entry.referenced) ks::send<void>(original, sel<"dealloc">());
      entry.pointer = nullptr;
    }
  } done{self, index, object};
  // The class may descend from any root, so these go by selector.
  id result = ks::send<id>(object, sel<"initWithCoder:">(), static_cast<KSCoder*>(self));
  result = ks::send<id>(result, sel<"awakeAfterUsingCoder:">(), static_cast<KSCoder*>(self));
  done.finished = true;
  self->labels[index].pointer = result;
  // An initializer that answered another object (a shared empty collection,
  // say) freed its receiver: the label now names the answer, which later
  // references may use.
  if (result && result != object && !self->labels[index].referenced) self->labels[index].freed = 0;
  if (result != object && self->labels[index].referenced) {
    keep(self, result);
    ks::raise(KSInconsistentArchiveException,
              "*** KSUnarchiver: object 0x%lx was referred to while it was decoded and then replaced by 0x%lx",
              reinterpret_cast<uintptr_t>(object), reinterpret_cast<uintptr_t>(result));
  }
  return result;
}

// The library's strings, collections and data read their contents before
// they are made, so a reference to one from inside its own contents would
// be a half-made object (and a collection holding itself makes copying and
// hashing recurse without end): such archives are refused.
bool decodesContentsFirst(id object) {
  for (Class cls : {__KSStringClass, __KSArrayClass, __KSDictionaryClass, __KSDataClass})
    if (cls && ks::detail::descendsFrom(object->isa, cls)) return true;
  return false;
}

id readObject(KSUnarchiver* self) {
  uint8_t first = readByte(self);
  if (first == ts::kNil) return nil;
  if (first != ts::kNew) {
    ts::LabelEntry& entry = labelled(self, first, kObjectLabel);
    id object = static_cast<id>(entry.pointer);
    if (entry.freed)
      ks::raise(KSInconsistentArchiveException, "*** KSUnarchiver: object 0x%lx was referred to after it was freed",
                reinterpret_cast<uintptr_t>(object));
    if (entry.decoding && decodesContentsFirst(object))
      ks::raise(KSInconsistentArchiveException, "*** KSUnarchiver: object 0x%lx of class %s is referred to from inside itself",
                reinterpret_cast<uintptr_t>(object), object->isa->name);
    if (entry.decoding && object && !entry.referenced) {
      // Referred to from inside its own contents: kept alive until the
      // unarchiver ends, whatever its initializer does with it.
      entry.referenced = 1;
      keep(self, KSRetain(object));
    }
    return object;
  }
  uint32_t index = static_cast<uint32_t>(&newLabel(self, kObjectLabel, nullptr) - self->labels);
  Class cls = readClass(self);
  if (self->streamerVersion == 3) readInteger(self);
  if (!cls) classError("NULL", "found null class");
  if (self->nesting >= ts::kMostObjectNesting)
    ks::raise(KSInconsistentArchiveException, "*** KSUnarchiver: objects nested more than %u deep", ts::kMostObjectNesting);
  self->nesting++;
  struct Nesting {
    KSUnarchiver* self;
    ~Nesting() { self->nesting--; }
  } nesting{self};
  id object = decodeContents(self, cls, index);
  keep(self, object);
  if (readByte(self) != ts::kEndOfObject)
    ks::raise(KSInconsistentArchiveException,
              "*** KSUnarchiver: inconsistency between written and read data for object 0x%lx",
              reinterpret_cast<uintptr_t>(object));
  return object;
}

const char* readCStringPointer(KSUnarchiver* self) {
  uint8_t first = readByte(self);
  if (first == ts::kNil) return nullptr;
  if (first != ts::kNew) return static_cast<const char*>(labelled(self, first, kCStringLabel).pointer);
  uint32_t index = static_cast<uint32_t>(&newLabel(self, kCStringLabel, nullptr) - self->labels);
  const char* string = readSharedString(self);
  self->labels[index].pointer = const_cast<char*>(string);
  return string;
}

// ---- Values.

template <class Real>
Real readReal(KSUnarchiver* self) {
  uint8_t first = readByte(self);
  if (first == ts::kReal) return readNumber<Real>(self);
  return static_cast<Real>(integerFrom(self, first, true));
}

struct ReadOp {
  KSUnarchiver* self;

  template <class T>
  void store(void* p, T value) {
    memcpy(p, &value, sizeof value);
  }

  void scalar(char code, void* p) {
    switch (code) {
      case 'c': case 'C': store(p, readByte(self)); break;
      case 's': case 'S': {
        uint8_t first = readByte(self);
        if (first != ts::kInt16 && !(first >= ts::kSmallest || first < 0x80)) unexpectedByte();
        store(p, static_cast<int16_t>(integerFrom(self, first, false)));
        break;
      }
      case 'i': case 'I': case 'l': case 'L': store(p, static_cast<int32_t>(readInteger(self))); break;
      case 'q': case 'Q': store(p, readInteger(self, true)); break;
      case 'f': store(p, readReal<float>(self)); break;
      case 'd': store(p, readReal<double>(self)); break;
      case '@': store(p, KSRetain(readObject(self))); break;  // the caller owns it
      case '#': store(p, readClass(self)); break;
      case '*': {
        const char* string = readCStringPointer(self);
        char* copy = nullptr;
        if (string) {
          size_t length = strlen(string) + 1;
          copy = static_cast<char*>(KSZoneMalloc(self->_objectZone, length));
          memcpy(copy, string, length);
        }
        store(p, copy);
        break;
      }
      case '%': store(p, _KSUniqueCString(readSharedString(self))); break;
      case ':': {
        const char* name = _KSUniqueCString(readSharedString(self));
        store(p, name ? sel_registerName(name) : static_cast<SEL>(nullptr));
        break;
      }
    }
  }
  void bytes(void* p, uint32_t count) {
    if (count) memcpy(p, need(self, count), count);
  }
};

// Type strings match when equal, or equal once an aggregate named "?" on
// either side stands for the other's name.
const char* aggregateName(const char* t) {
  for (const char* p = t; *p; p++) {
    if (*p == '=') return p;
    if (*p == '{' || *p == '}' || *p == '(' || *p == ')') return nullptr;
  }
  return nullptr;
}

bool typesMatch(const char* a, const char* b) {
  while (*a && *b) {
    if ((*a == '{' || *a == '(') && *a == *b) {
      const char* endA = aggregateName(a + 1);
      const char* endB = aggregateName(b + 1);
      bool anyName = (endA == a + 2 && a[1] == '?') || (endB == b + 2 && b[1] == '?');
      if (endA && endB && anyName) {
        a = endA;
        b = endB;
        continue;
      }
    }
    if (*a++ != *b++) return false;
  }
  return *a == *b;
}

void expectType(KSUnarchiver* self, const char* type) {
  const char* stored = readSharedString(self);
  if (!stored || !typesMatch(stored, type))
    ks::raise(KSInconsistentArchiveException, "*** file inconsistency: read '%s', expecting '%s'",
              stored ? stored : "", type);
}

// ---- _KSArchiverData.

uint32_t archiveLength(_KSArchiverData* self, SEL) { return self->_length; }
const void* archiveBytes(_KSArchiverData* self, SEL) { return self->_bytes; }
void archiveDealloc(_KSArchiverData* self, SEL) {
  KSZoneFree(nullptr, self->_bytes);
  ks::sendSuper<void>(&_KSArchiverData::_obrt_class, self, sel<"dealloc">());
}

// ---- KSUnarchiver.

id initForReadingWithData(KSUnarchiver* self, SEL, KSData* data) {
  if (!data) {
    self->release();
    ks::raise(KSInvalidArgumentException, "*** -initForReadingWithData: nil argument");
  }
  uint32_t length = data->length();
  auto* copy = ks::as<_KSArchiverData>(KSAllocateObject(_KSArchiverData::class_(), 0, nullptr));
  copy->_bytes = static_cast<uint8_t*>(KSZoneMalloc(nullptr, length ? length : 1));
  if (length) memcpy(copy->_bytes, data->bytes(), length);
  copy->_length = length;
  self->_archive = copy;
  self->_objectZone = KSDefaultMallocZone();
  // The version byte, then the counted header string of 11 bytes.
  const uint8_t* b = copy->_bytes;
  bool header = length >= 13 && (b[0] == 3 || b[0] == 4) && b[1] == 11;
  bool swapped = header && memcmp(b + 2, "typedstream", 11) == 0;
  if (!header || (!swapped && memcmp(b + 2, "streamtyped", 11) != 0)) {
    self->release();
    return nil;
  }
  copy->swap = swapped;
  self->streamerVersion = static_cast<int8_t>(b[0]);
  self->cursor = 13;
  ks::FreeReceiverOnRaise freeReceiver(self);
  self->_systemVersion = static_cast<uint32_t>(readInteger(self));
  freeReceiver.dismiss();
  self->classVersions = KSCreateMapTable(ts::kOwnedCStringKeys, KSIntMapValueCallBacks, 32);
  return self;
}

void dealloc(KSUnarchiver* self, SEL) {
  if (_KSJavaArchiverCallout) _KSJavaArchiverCallout(3, self, 0, 0);
  KSRelease(self->_archive);
  KSZoneFree(nullptr, self->labels);
  for (uint32_t i = 0; i < self->stringCount; i++) KSZoneFree(nullptr, self->strings[i]);
  KSZoneFree(nullptr, self->strings);
  if (self->classVersions) KSFreeMapTable(self->classVersions);
  KSRelease(self->map);
  for (uint32_t i = 0; i < self->unarchivedCount; i++) KSRelease(self->unarchived[i]);
  KSZoneFree(nullptr, self->unarchived);
  // Nothing decoded here refers to them any more.
  for (uint32_t i = 0; i < self->freedEarlyCount; i++) {
    while (!KSDecrementExtraRefCountWasZero(self->freedEarly[i])) {
    }
    KSDeallocateObject(self->freedEarly[i]);
  }
  KSZoneFree(nullptr, self->freedEarly);
  ks::sendSuper<void>(&KSUnarchiver::_obrt_class, self, sel<"dealloc">());
}

void decodeValueOfObrtType(KSUnarchiver* self, SEL, const char* type, void* address) {
  ts::Layout layout;
  const char* end = ts::measure(type, &layout, type);
  if (*end) ts::typeError(*end, type, "excess characters in type descriptor");
  expectType(self, type);
  ReadOp op{self};
  ts::walk(type, static_cast<uint8_t*>(address), op, type);
}

id decodeObject(KSUnarchiver* self, SEL) {
  if (self->streamerVersion >= 4) expectType(self, "@");
  return readObject(self);
}

void* decodeBytesWithReturnedLength(KSUnarchiver* self, SEL, uint32_t* length) {
  if (self->streamerVersion >= 4) expectType(self, "+");
  uint32_t n = readCount(self);
  void* bytes = const_cast<uint8_t*>(need(self, n));
  if (length) *length = n;
  return bytes;
}

KSData* decodeDataObject(KSUnarchiver* self, SEL) {
  int32_t length = 0;
  self->decodeValueOfObrtType_at("i", &length);
  if (length < 0) unexpectedByte();
  // The bytes must be there before room is made for them.
  if (uint32_t(length) > bytesLeft(self)) premature(self);
  KSMutableData* data = KSMutableData::class_()->allocWithZone(self->_objectZone)->initWithLength(uint32_t(length));
  data->autorelease();
  self->decodeArrayOfObrtType_count_at("c", uint32_t(length), data->mutableBytes());
  return data;
}

void checkRoomForCount(KSUnarchiver* self, SEL, uint32_t count) {
  if (count > bytesLeft(self)) premature(self);
}

void replaceObjectWithObject(KSUnarchiver* self, SEL, id object, id replacement) {
  bool used = false;
  for (uint32_t i = 0; i < self->labelCount; i++)
    if (self->labels[i].kind == kObjectLabel && self->labels[i].pointer == object) {
      self->labels[i].pointer = replacement;
      used = true;
    }
  if (used) keep(self, KSRetain(replacement));
}

void setObjectZone(KSUnarchiver* self, SEL, KSZone* zone) { self->_objectZone = zone ? zone : KSDefaultMallocZone(); }
KSZone* objectZone(KSUnarchiver* self, SEL) { return self->_objectZone; }
BOOL isAtEnd(KSUnarchiver* self, SEL) { return self->cursor >= self->_archive->_length; }
uint32_t systemVersion(KSUnarchiver* self, SEL) { return self->_systemVersion; }
KSData* data(KSUnarchiver* self, SEL) { return self->_archive; }
void setClassFilter(KSUnarchiver* self, SEL, void* filter) {
  self->classFilter = reinterpret_cast<KSUnarchiverClassFilter>(filter);
}

uint32_t versionForClassName(KSUnarchiver* self, SEL, KSString* name) {
  void* version = nullptr;
  if (!name || !KSMapMember(self->classVersions, name->cString(), nullptr, &version)) return 0x7FFFFFFF;
  return static_cast<uint32_t>(reinterpret_cast<intptr_t>(version));
}

void decodeClassName(KSUnarchiver* self, SEL, KSString* archivedName, KSString* className) {
  if (!self->map) self->map = KSMutableDictionary::class_()->alloc()->init();
  self->map->setObject_forKey(className, archivedName);
}

KSString* classNameDecoded(KSUnarchiver* self, SEL, KSString* archivedName) {
  if (!archivedName) return nil;
  return stringOf(classNameUsed(self, _KSUniqueCString(archivedName->cString())));
}

// ---- Class side.

id unarchiveObjectWithData(Class self, SEL, KSData* data) {
  KSUnarchiver* unarchiver = ks::asClass<KSUnarchiver>(self)->allocWithZone(nullptr)->initForReadingWithData(data);
  struct Release {
    KSUnarchiver* unarchiver;
    ~Release() { KSRelease(unarchiver); }
  } release{unarchiver};
  id object = unarchiver ? unarchiver->decodeObject() : nil;
  if (!unarchiver || !unarchiver->isAtEnd()) ks::log("*** +[KSUnarchiver unarchiveObjectWithData:]: extra data discarded");
  return KSAutorelease(KSRetain(object));
}

id unarchiveObjectWithFile(Class self, SEL, KSString* path) {
  return ks::asClass<KSUnarchiver>(self)->unarchiveObjectWithData(KSData::class_()->dataWithContentsOfFile(path));
}

void classDecodeClassName(Class, SEL, KSString* archivedName, KSString* className) {
  ks::archivenames::setDecodedName(archivedName ? archivedName->cString() : nullptr,
                                   className ? className->cString() : nullptr);
}

KSString* classClassNameDecoded(Class, SEL, KSString* archivedName) {
  if (!archivedName) return nil;
  const char* substitute = ks::archivenames::decodedName(archivedName->cString());
  return substitute ? stringOf(substitute) : archivedName;
}

}  // namespace

extern "C" {
void KSSetUnarchiverClassFilter(KSUnarchiverClassFilter filter) { processFilter.store(filter); }
KSUnarchiverClassFilter KSUnarchiverClassFilterInUse(void) { return processFilter.load(); }
}

namespace {
id freedRetain(id self, SEL) { return self; }
void freedNothing(id, SEL) {}
uint32_t freedRetainCount(id, SEL) { return 0; }
}  // namespace

KS_CLASS_DEFINITION(_KSFreedWhileDecoded, KSObject);
KS_REGISTER_CLASS(_KSFreedWhileDecoded, {
                                            ks::method<freedRetain>("retain"),
                                            ks::method<freedRetain>("autorelease"),
                                            ks::method<freedNothing>("release"),
                                            ks::method<freedNothing>("dealloc"),
                                            ks::method<freedRetainCount>("retainCount"),
                                        });

KS_CLASS_DEFINITION(_KSArchiverData, KSData);
KS_REGISTER_CLASS(_KSArchiverData, {
                                       ks::method<archiveLength>("length"),
                                       ks::method<archiveBytes>("bytes"),
                                       ks::method<archiveDealloc>("dealloc"),
                                   });

KS_CLASS_DEFINITION(KSUnarchiver, KSCoder);
KS_REGISTER_CLASS(KSUnarchiver,
                  {
                      ks::method<initForReadingWithData>("initForReadingWithData:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<decodeValueOfObrtType>("decodeValueOfObrtType:at:"),
                      ks::method<decodeObject>("decodeObject"),
                      ks::method<decodeBytesWithReturnedLength>("decodeBytesWithReturnedLength:"),
                      ks::method<decodeDataObject>("decodeDataObject"),
                      ks::method<checkRoomForCount>("_checkRoomForCount:"),
                      ks::method<replaceObjectWithObject>("replaceObject:withObject:"),
                      ks::method<setObjectZone>("setObjectZone:"),
                      ks::method<objectZone>("objectZone"),
                      ks::method<isAtEnd>("isAtEnd"),
                      ks::method<systemVersion>("systemVersion"),
                      ks::method<versionForClassName>("versionForClassName:"),
                      ks::method<data>("data"),
                      ks::method<decodeClassName>("decodeClassName:asClassName:"),
                      ks::method<classNameDecoded>("classNameDecodedForArchiveClassName:"),
                      ks::method<setClassFilter>("setClassFilter:"),
                  },
                  {
                      ks::method<unarchiveObjectWithData>("unarchiveObjectWithData:"),
                      ks::method<unarchiveObjectWithFile>("unarchiveObjectWithFile:"),
                      ks::method<classDecodeClassName>("decodeClassName:asClassName:"),
                      ks::method<classClassNameDecoded>("classNameDecodedForArchiveClassName:"),
                  });
