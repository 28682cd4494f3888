// The typed-stream writer. While mdata is null (the discovery pass of
// encodeRootObject:) nothing is written and no label is given out: only
// the objects met are collected in ids. Labels of objects, classes and C
// strings count up from -110 in the order they are written, and so do the
// labels of shared strings, in a sequence of their own.
#include "keelson/objects/KSArchiver.h"

#include <cmath>
#include <cstring>

#include "keelson/collections/KSData.h"
#include "keelson/collections/KSHashTable.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/collections/KSMutableData.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSArchiverClassNames.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/objects/KSTypedStream.h"
#include "keelson/objects/KSUniqueCString.h"
#include "keelson/text/KSString.h"

using ks::sel;
namespace ts = ks::typedstream;

namespace {

// ---- Bytes and numbers.

void append(KSArchiver* self, const void* bytes, uint32_t length) {
  if (self->mdata) self->mdata->appendBytes_length(bytes, length);
}

void appendByte(KSArchiver* self, uint8_t byte) { append(self, &byte, 1); }

template <class T>
void appendTagged(KSArchiver* self, uint8_t tag, T value) {
  uint8_t bytes[1 + sizeof(T)];
  bytes[0] = tag;
  memcpy(bytes + 1, &value, sizeof(T));  // this writer is little-endian
  append(self, bytes, sizeof bytes);
}

// The integer encoding: one byte from -110 to 127, then 2, 4 or 8 bytes.
void writeInteger(KSArchiver* self, int64_t value) {
  if (value >= -110 && value <= 127)
    appendByte(self, static_cast<uint8_t>(static_cast<int8_t>(value)));
  else if (value >= -32767 && value <= 32767)
    appendTagged(self, ts::kInt16, static_cast<int16_t>(value));
  else if (value >= INT32_MIN && value <= INT32_MAX)
    appendTagged(self, ts::kInt32, static_cast<int32_t>(value));
  else
    appendTagged(self, ts::kInt64, value);
}

void writeShort(KSArchiver* self, int16_t value) {
  if (value >= -110 && value <= 127)
    appendByte(self, static_cast<uint8_t>(static_cast<int8_t>(value)));
  else
    appendTagged(self, ts::kInt16, value);
}

// A whole number in the int range goes as an integer; anything else in its IEEE form.
template <class Real>
void writeReal(KSArchiver* self, Real value) {
  double v = static_cast<double>(value);
  if (v == std::trunc(v) && v >= -2147483646.0 && v < 2147483646.0)
    writeInteger(self, static_cast<int64_t>(v));
  else
    appendTagged(self, ts::kReal, value);
}

// ---- Labels and shared strings.

// The label of a pointer already written, in *label.
bool knownLabel(KSMapTable* table, const void* key, int32_t* label) {
  void* value = nullptr;
  if (!KSMapMember(table, key, nullptr, &value)) return false;
  *label = static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
  return true;
}

int32_t newLabel(KSMapTable* table, const void* key) {
  int32_t label = ts::kFirstLabel + static_cast<int32_t>(KSCountMapTable(table));
  KSMapInsertKnownAbsent(table, key, reinterpret_cast<void*>(intptr_t(label)));
  return label;
}

void writeSharedString(KSArchiver* self, const char* string) {
  if (!self->mdata) return;
  if (!string) {
    appendByte(self, ts::kNil);
    return;
  }
  int32_t label = 0;
  if (knownLabel(self->stringTable, string, &label)) {
    writeInteger(self, label);
    return;
  }
  size_t length = strlen(string);
  if (length > INT32_MAX) ks::raise(KSInvalidArgumentException, "*** string too long to archive");
  appendByte(self, ts::kNew);
  writeInteger(self, int64_t(length));
  append(self, string, static_cast<uint32_t>(length));
  newLabel(self->stringTable, ts::copyCString(string, static_cast<uint32_t>(length)));
}

// ---- Classes and objects.

id replacementFor(KSArchiver* self, id object) {
  if (!object) return nil;
  if (!self->replacementTable)
    self->replacementTable = KSCreateMapTable(KSNonOwnedPointerMapKeyCallBacks, KSObjectMapValueCallBacks, 7);
  void* found = nullptr;
  if (KSMapMember(self->replacementTable, object, nullptr, &found)) return static_cast<id>(found);
  id replacement = ks::asUnchecked<KSObject>(object)->replacementObjectForArchiver(self);
  KSMapInsert(self->replacementTable, object, replacement);
  return replacement;
}

const char* archivedClassName(KSArchiver* self, Class cls) {
  if (const char* substitute = ks::archivenames::encodedName(cls->name)) return substitute;
  if (self->map) {
    KSString* mapped = ks::as<KSString>(self->map->objectForKey(KSStringFromClass(cls)));
    if (mapped) return _KSUniqueCString(mapped->cString());
  }
  return _KSUniqueCString(cls->name);
}

void writeClass(KSArchiver* self, Class cls) {
  if (!self->mdata) return;
  for (Class c = cls;;) {
    int32_t label = 0;
    if (!c) {
      appendByte(self, ts::kNil);
      return;
    }
    if (knownLabel(self->pointerTable, c, &label)) {
      writeInteger(self, label);
      return;
    }
    appendByte(self, ts::kNew);
    newLabel(self->pointerTable, c);
    writeSharedString(self, archivedClassName(self, c));
    writeInteger(self, c->version);
    // Superclasses whose names begin with "%" are not archived.
    for (c = c->super_class; c && c->name[0] == '%';) c = c->super_class;
  }
}

void writeObject(KSArchiver* self, id object) {
  if (!self->mdata) {
    // Discovery: each replacement is walked once and nothing is written.
    id replacement = replacementFor(self, object);
    if (!replacement || KSHashGet(self->ids, replacement)) return;
    KSHashInsert(self->ids, replacement);
    ks::asUnchecked<KSObject>(replacement)->encodeWithCoder(self);
    return;
  }
  int32_t label = 0;
  if (object && knownLabel(self->pointerTable, object, &label)) {
    writeInteger(self, label);
    return;
  }
  id replacement = replacementFor(self, object);
  if (!replacement) {
    appendByte(self, ts::kNil);
    return;
  }
  appendByte(self, ts::kNew);
  newLabel(self->pointerTable, object);
  writeClass(self, ks::asUnchecked<KSObject>(replacement)->classForArchiver());
  ks::asUnchecked<KSObject>(replacement)->encodeWithCoder(self);
  appendByte(self, ts::kEndOfObject);
}

void writeCStringPointer(KSArchiver* self, const char* string) {
  if (!self->mdata) return;
  int32_t label = 0;
  if (!string) {
    appendByte(self, ts::kNil);
  } else if (knownLabel(self->pointerTable, string, &label)) {
    writeInteger(self, label);
  } else {
    appendByte(self, ts::kNew);
    newLabel(self->pointerTable, string);
    writeSharedString(self, string);
  }
}

// Writes each scalar of a value as the type table says.
struct WriteOp {
  KSArchiver* self;

  template <class T>
  T read(const void* p) {
    T value;
    memcpy(&value, p, sizeof value);
    return value;
  }

  void scalar(char code, void* p) {
    switch (code) {
      case 'c': case 'C': appendByte(self, read<uint8_t>(p)); break;
      case 's': case 'S': writeShort(self, read<int16_t>(p)); break;
      case 'i': case 'I': case 'l': case 'L': writeInteger(self, read<int32_t>(p)); break;
      case 'q': case 'Q': writeInteger(self, read<int64_t>(p)); break;
      case 'f': writeReal(self, read<float>(p)); break;
      case 'd': writeReal(self, read<double>(p)); break;
      case '@': writeObject(self, read<id>(p)); break;
      case '#': writeClass(self, read<Class>(p)); break;
      case '*': writeCStringPointer(self, read<const char*>(p)); break;
      case '%': writeSharedString(self, read<const char*>(p)); break;
      case ':': {
        SEL selector = read<SEL>(p);
        writeSharedString(self, selector ? sel_getName(selector) : nullptr);
        break;
      }
    }
  }
  void bytes(void* p, uint32_t count) { append(self, p, count); }
};

// ---- KSArchiver.

id initForWritingWithMutableData(KSArchiver* self, SEL, KSMutableData* data) {
  if (!data) {
    self->release();
    ks::raise(KSInvalidArgumentException, "*** -initForWritingWithMutableData: nil argument");
  }
  self->mdata = data->retain();
  self->pointerTable = KSCreateMapTable(KSNonOwnedPointerMapKeyCallBacks, KSIntMapValueCallBacks, 40);
  self->stringTable = KSCreateMapTable(ts::kOwnedCStringKeys, KSIntMapValueCallBacks, 10);
  appendByte(self, ts::kStreamVersion);
  writeInteger(self, 11);
  append(self, "streamtyped", 11);
  writeInteger(self, ts::kSystemVersion);
  return self;
}

void dealloc(KSArchiver* self, SEL) {
  if (_KSJavaArchiverCallout) _KSJavaArchiverCallout(3, self, 0, 0);
  KSRelease(self->mdata ? self->mdata : self->_discovered);
  if (self->replacementTable) KSFreeMapTable(self->replacementTable);
  if (self->pointerTable) KSFreeMapTable(self->pointerTable);
  if (self->stringTable) KSFreeMapTable(self->stringTable);
  if (self->ids) KSFreeHashTable(self->ids);
  KSRelease(self->map);
  ks::sendSuper<void>(&KSArchiver::_obrt_class, self, sel<"dealloc">());
}

void encodeValueOfObrtType(KSArchiver* self, SEL, const char* type, const void* address) {
  ts::Layout layout;
  const char* end = ts::measure(type, &layout, type);
  if (*end) ts::typeError(*end, type, "excess characters in type descriptor");
  writeSharedString(self, type);
  WriteOp op{self};
  ts::walk(type, static_cast<uint8_t*>(const_cast<void*>(address)), op, type);
}

void encodeBytes(KSArchiver* self, SEL, const void* bytes, uint32_t length) {
  if (!self->mdata) return;
  writeSharedString(self, "+");
  writeInteger(self, length);
  append(self, bytes, length);
}

void encodeDataObject(KSArchiver* self, SEL, KSData* data) {
  int32_t length = static_cast<int32_t>(data->length());
  self->encodeValueOfObrtType_at("i", &length);
  self->encodeArrayOfObrtType_count_at("c", static_cast<uint32_t>(length), data->bytes());
}

void encodeRootObject(KSArchiver* self, SEL, id root) {
  if (!self->mdata)
    ks::raise(KSInvalidArgumentException, "*** -encodeRootObject: already done for 0x%lx", reinterpret_cast<uintptr_t>(root));
  if (!self->ids) self->ids = KSCreateHashTable(KSNonOwnedPointerHashCallBacks, 0);
  self->_discovered = self->mdata;
  self->mdata = nullptr;
  struct Reattach {
    KSArchiver* self;
    ~Reattach() {
      if (!self->mdata) self->mdata = self->_discovered;
      self->_discovered = nullptr;
    }
  } reattach{self};
  if (_KSJavaArchiverCallout) _KSJavaArchiverCallout(1, self, 0, 0);
  self->encodeObject(root);
  self->mdata = self->_discovered;
  if (_KSJavaArchiverCallout) _KSJavaArchiverCallout(2, self, 0, 0);
  self->encodeObject(root);
}

void encodeConditionalObject(KSArchiver* self, SEL, id object) {
  if (!self->mdata) return;
  if (!self->ids)
    ks::raise(KSInvalidArgumentException,
              "*** encodeConditionalObject: -encodeRootObject: has not been previously done for 0x%lx",
              reinterpret_cast<uintptr_t>(object));
  id replacement = replacementFor(self, object);
  self->encodeObject(replacement && KSHashGet(self->ids, replacement) ? object : nil);
}

void replaceObjectWithObject(KSArchiver* self, SEL, id object, id replacement) {
  replacementFor(self, nil);  // makes the table
  id own = ks::asUnchecked<KSObject>(replacement)->replacementObjectForArchiver(self);
  KSMapInsert(self->replacementTable, object, own);
}

void encodeClassName(KSArchiver* self, SEL, KSString* trueName, KSString* archivedName) {
  if (!self->map) self->map = KSMutableDictionary::class_()->alloc()->init();
  self->map->setObject_forKey(archivedName, trueName);
}

KSString* classNameEncoded(KSArchiver* self, SEL, KSString* trueName) {
  if (!trueName) return nil;
  if (const char* substitute = ks::archivenames::encodedName(trueName->cString()))
    return KSString::class_()->stringWithCString(substitute);
  if (self->map)
    if (KSString* mapped = ks::as<KSString>(self->map->objectForKey(trueName))) return mapped;
  return trueName->copy()->autorelease();
}

KSMutableData* archiverData(KSArchiver* self, SEL) { return self->mdata ? self->mdata : self->_discovered; }

// ---- Class side.

KSData* archivedDataWithRootObject(Class self, SEL, id root) {
  KSMutableData* data = KSMutableData::class_()->dataWithCapacity(256);
  KSArchiver* archiver = ks::asClass<KSArchiver>(self)->alloc()->initForWritingWithMutableData(data);
  struct Release {
    KSArchiver* archiver;
    ~Release() { archiver->release(); }
  } release{archiver};
  archiver->encodeRootObject(root);
  return data;
}

BOOL archiveRootObjectToFile(Class self, SEL, id root, KSString* path) {
  return ks::asClass<KSArchiver>(self)->archivedDataWithRootObject(root)->writeToFile_atomically(path, YES);
}

void classEncodeClassName(Class, SEL, KSString* trueName, KSString* archivedName) {
  ks::archivenames::setEncodedName(trueName ? trueName->cString() : nullptr,
                                   archivedName ? archivedName->cString() : nullptr);
}

KSString* classClassNameEncoded(Class, SEL, KSString* trueName) {
  if (!trueName) return nil;
  if (const char* substitute = ks::archivenames::encodedName(trueName->cString()))
    return KSString::class_()->stringWithCString(substitute);
  return trueName->copy()->autorelease();
}

// ---- The defaults every object answers.

Class classForArchiver(KSObject* self, SEL) { return self->classForCoder(); }
id replacementObjectForArchiver(KSObject* self, SEL, KSCoder* archiver) {
  return self->replacementObjectForCoder(archiver);
}

}  // namespace

KS_CLASS_DEFINITION(KSArchiver, KSCoder);
KS_REGISTER_CLASS(KSArchiver,
                  {
                      ks::method<initForWritingWithMutableData>("initForWritingWithMutableData:"),
                      ks::method<dealloc>("dealloc"),
                      ks::method<encodeValueOfObrtType>("encodeValueOfObrtType:at:"),
                      ks::method<encodeBytes>("encodeBytes:length:"),
                      ks::method<encodeDataObject>("encodeDataObject:"),
                      ks::method<encodeRootObject>("encodeRootObject:"),
                      ks::method<encodeConditionalObject>("encodeConditionalObject:"),
                      ks::method<replaceObjectWithObject>("replaceObject:withObject:"),
                      ks::method<encodeClassName>("encodeClassName:intoClassName:"),
                      ks::method<classNameEncoded>("classNameEncodedForTrueClassName:"),
                      ks::method<archiverData>("archiverData"),
                      ks::method<archiverData>("data"),
                  },
                  {
                      ks::method<archivedDataWithRootObject>("archivedDataWithRootObject:"),
                      ks::method<archiveRootObjectToFile>("archiveRootObject:toFile:"),
                      ks::method<classEncodeClassName>("encodeClassName:intoClassName:"),
                      ks::method<classClassNameEncoded>("classNameEncodedForTrueClassName:"),
                  },
                  {
                      ks::ivar<&KSArchiver::mdata>("mdata"),
                      ks::ivar<&KSArchiver::map>("map"),
                  });
KS_REGISTER_CATEGORY(KSObject, KSArchiverCallBack,
                     {
                         ks::method<classForArchiver>("classForArchiver"),
                         ks::method<replacementObjectForArchiver>("replacementObjectForArchiver:"),
                     });
