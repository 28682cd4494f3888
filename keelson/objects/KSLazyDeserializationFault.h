// The lazy containers of the binary property-list reader: an immutable
// array or dictionary that stays a fault and decodes single elements on
// demand. The handler keeps a private copy of the bytes and the position of
// every entry that the fired container would hold, so the lazy count,
// indices and keys always agree with the fired container.
#pragma once

#include "keelson/objects/KSDeserializerPrivate.h"
#include "keelson/objects/KSFault.h"
#include "keelson/objects/KSRange.h"

struct KSArray;
struct KSMutableData;

struct _KSLazyDeserializationFault : KSFault {
  KS_CLASS_FACE(_KSLazyDeserializationFault)
};

struct _KSLazyDeserializationFaultHandler : KSFaultHandler {
  KS_CLASS_FACE(_KSLazyDeserializationFaultHandler)

  KSData* _data;     // the serialization, retained
  KSRange _range;    // the container's bytes after its type and count words
  uint32_t _cnt;     // entries the fired container holds
  uint32_t _lazy;    // threshold for nested containers
  KSArray* _keys;    // a dictionary's keys once decoded, retained
  uint8_t _mutable;  // nested containers are mutable
  uint8_t _isDict;
  uint32_t _total;     // entries as written, nil ones included
  uint32_t* _entries;  // per kept entry: key offset, value offset, value end

  // Retains data and finds the kept entries; raises for a malformed range.
  _KSLazyDeserializationFaultHandler* initWithData_range_count_mutable_lazyThreshold_isDict(
      KSData* data, KSRange range, uint32_t count, BOOL mutableContainers, uint32_t lazy, BOOL isDict) {
    return ks::send<_KSLazyDeserializationFaultHandler*>(
        this, ks::sel<"initWithData:range:count:mutable:lazyThreshold:isDict:">(), data, range, count,
        mutableContainers, lazy, isDict);
  }
  // Writes the container's bytes as read, without decoding them.
  void serializeIntoData(KSMutableData* data) { ks::send<void>(this, ks::sel<"serializeIntoData:">(), data); }
};

namespace ks::lazy {
// A new container of class cls (retained) over range, which holds count
// entries: a lazy fault, or an empty container when no entry would be kept.
id newFault(ks::binplist::Reader& r, Class cls, KSRange range, uint32_t count, bool isDict);
// When object is a lazy fault, writes its bytes to data and answers true.
bool serializeFault(id object, KSMutableData* data);
}  // namespace ks::lazy
