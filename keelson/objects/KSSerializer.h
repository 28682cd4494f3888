// KSSerializer and KSDeserializer: the binary form of property lists, 32-bit
// little-endian words and aligned byte blocks. Every container carries a
// table of its elements' byte lengths, so a reader finds the k-th element
// by summing lengths; the reader checks every count, length and sum against
// the bytes that are really there before it allocates or reads.
//
//   KSMutableData* bytes = KSSerializer::class_()->serializePropertyList(plist);
//   id again = KSDeserializer::class_()->deserializePropertyListFromData_mutableContainers(bytes, NO);
#pragma once

#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRange.h"

struct KSData;
struct KSMutableData;

// The type words of the binary form.
enum : uint32_t {
  KSSerializedArray = 2,
  KSSerializedData = 4,
  KSSerializedCString = 5,
  KSSerializedString = 6,
  KSSerializedDictionary = 7,
  KSSerializedNil = 8,
};

struct KSSerializer : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // Appends the serialization of plist to data.
    void serializePropertyList_intoData(id plist, KSMutableData* data) {
      ks::send<void>(this, ks::sel<"serializePropertyList:intoData:">(), plist, data);
    }
    // New autoreleased data holding the serialization of plist.
    KSMutableData* serializePropertyList(id plist) {
      return ks::send<KSMutableData*>(this, ks::sel<"serializePropertyList:">(), plist);
    }
  };
  KS_CLASS_FACE(KSSerializer)
};

struct KSDeserializer : KSObject {
  template <class Self>
  struct Meta : KSObject::Meta<Self> {
    // The property list at offset 0, autoreleased, never lazy; a malformed
    // serialization raises.
    id deserializePropertyListFromData_mutableContainers(KSData* data, BOOL mutableContainers) {
      return ks::send<id>(this, ks::sel<"deserializePropertyListFromData:mutableContainers:">(), data,
                          mutableContainers);
    }
    // The same at *cursor, which moves past the element.
    id deserializePropertyListFromData_atCursor_mutableContainers(KSData* data, uint32_t* cursor,
                                                                  BOOL mutableContainers) {
      return ks::send<id>(this, ks::sel<"deserializePropertyListFromData:atCursor:mutableContainers:">(), data,
                          cursor, mutableContainers);
    }
    // Large immutable containers stay faults that decode elements on demand.
    id deserializePropertyListLazilyFromData_atCursor_length_mutableContainers(KSData* data, uint32_t* cursor,
                                                                               uint32_t length,
                                                                               BOOL mutableContainers) {
      return ks::send<id>(this, ks::sel<"deserializePropertyListLazilyFromData:atCursor:length:mutableContainers:">(),
                          data, cursor, length, mutableContainers);
    }
    // Process-wide: containers whose table is at least this many bytes are
    // read lazily (0: never).
    void _setLazyThreshold(uint32_t threshold) {
      ks::send<void>(this, ks::sel<"_setLazyThreshold:">(), threshold);
    }
  };
  KS_CLASS_FACE(KSDeserializer)
};
