// OVReferenceRecordingCoder, the coder of every body the desktop client
// and the server exchange: big-endian values, objects by reference number
// (per message, or persistent across messages and directions for the
// classes that ask for it) and classes by wire name once, then by number.
// One coder serves one client session in both directions; its persistent
// tables and class table live as long as it does.
//
//   OVReferenceRecordingCoder* coder =
//       OVReferenceRecordingCoder::class_()->alloc()->initWithCodingParity_classMapper(YES, mapper);
//   coder->prepareForWritingWithMutableData(KSMutableData::class_()->data());
//   coder->encodeObject(reply);
//   KSData* body = coder->encodingData();
//
// Persistent numbers: the server (parity YES) assigns -1 downwards, the
// client (parity NO) -1073741823 upwards; each side keeps to its own half
// (server -1 to -536870912, client -1073741823 to -536870913) and takes a
// new persistent number from its peer only in the peer's half.
#pragma once

#include <cstdint>

#include "keelson/objects/KSCoder.h"

struct KSData;
struct KSMapTable;
struct KSMutableData;


struct OVReferenceRecordingCoder : KSCoder {
  template <class Self>
  struct Meta : KSCoder::Meta<Self> {
    // Debug lines for every coder of the process; off at start.
    void setDebugEnabled(BOOL enabled) { ks::send<void>(this, ks::sel<"setDebugEnabled:">(), enabled); }
    BOOL isDebugEnabled() { return ks::send<BOOL>(this, ks::sel<"isDebugEnabled">()); }
  };
  KS_CLASS_FACE(OVReferenceRecordingCoder)

  KSMutableData* _encodingBuffer;                // the message being written
  KSData* _decodingSource;                       // the message being read
  id _mapper;                                    // answers nameForClass: and classForName:
  KSMapTable* _persistentReferenceToObjectMap;   // int -> object
  KSMapTable* _persistentObjectToReferenceMap;   // object (identity) -> int
  KSMapTable* _referenceMap;                     // this message: object -> int writing, int -> object reading
  KSMapTable* _classToNumberMap;                 // class -> int
  Class* _classesByNumber;                       // class number n at index n - 1
  int32_t _nextReference;
  int32_t _nextPersistentReference;
  int16_t _classCapacity;
  int16_t _nextClassNumber;
  uint32_t _decodingCursor;
  BOOL _parity;
  KSZone* _zoneForObjects;
  id _delegate;                                  // not retained
  uint8_t _delegateRespondsTo;                   // kReplacesEncoded | kReplacesDecoded
  // Beyond the wire format's state: the message's bytes as read once from
  // _decodingSource, the kind of _referenceMap and the nesting being read.
  const uint8_t* _decodingBytes;
  uint32_t _decodingLength;
  bool _referenceMapByNumber;
  uint32_t _decodingDepth;

  static constexpr uint8_t kReplacesEncoded = 1, kReplacesDecoded = 2;
  // Objects nest at most this deep in a body read, as in the port coder.
  static constexpr uint32_t kMaxObjectDepth = 512;
  // The last persistent number of each side's half.
  static constexpr int32_t kServerLast = -536870912, kClientFirst = -1073741823, kClientLast = -536870913;

  OVReferenceRecordingCoder* initWithCodingParity_classMapper(BOOL parity, id mapper) {
    return ks::send<OVReferenceRecordingCoder*>(this, ks::sel<"initWithCodingParity:classMapper:">(), parity, mapper);
  }
  void prepareForWritingWithMutableData(KSMutableData* buffer) {
    ks::send<void>(this, ks::sel<"prepareForWritingWithMutableData:">(), buffer);
  }
  void prepareForReadingWithData(KSData* data) { ks::send<void>(this, ks::sel<"prepareForReadingWithData:">(), data); }
  KSMutableData* encodingData() { return ks::send<KSMutableData*>(this, ks::sel<"encodingData">()); }
  void setDelegate(id delegate) { ks::send<void>(this, ks::sel<"setDelegate:">(), delegate); }
  id delegate() { return ks::send<id>(this, ks::sel<"delegate">()); }
  // Drops the object's persistent number from both persistent tables; an
  // object without one is ignored.
  void forgetObject(id object) { ks::send<void>(this, ks::sel<"forgetObject:">(), object); }

  // What a message this side writes may add to the session's tables: the
  // next class number and the next persistent number before it. Withdrawing
  // to a mark forgets the classes numbered and the persistent numbers this
  // side assigned since (a reply that failed and that the peer never sees).
  struct Mark {
    int16_t nextClassNumber;
    int32_t nextPersistentReference;
  };
  Mark _markAdditions() const { return {_nextClassNumber, _nextPersistentReference}; }
  void _withdrawAdditions(Mark mark);  // OVReferenceRecordingCoder+Withdrawal.cpp
};
