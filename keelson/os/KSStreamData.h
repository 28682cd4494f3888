// KSStreamData: the bytes of a port coder's stream seen as a mutable data
// object, so that the stream can stand as component 0 of a message. It is
// a record inside its owner, never allocated apart: its length is what the
// cursor has passed (during encoding, exactly the bytes written), and its
// reference counting is its owner's.
#pragma once

#include "keelson/collections/KSMutableData.h"
#include "keelson/objects/KSWalkData.h"

struct KSStreamData : KSMutableData {
  KS_CLASS_FACE(KSStreamData)

  id refObject;         // owns the buffer and takes the references
  KSWalkCursor stream;  // start, position and end of the buffer
  // The buffer is a received out-of-line region: it goes back to the port
  // library by its handle, not to the heap.
  uint8_t datapVM;
  uint32_t regionHandle;

  // Makes the record a stream data object over nothing, owned by owner.
  void prepare(id owner) {
    isa = class_();
    refObject = owner;
    stream = KSWalkCursor{};
    datapVM = 0;
    regionHandle = 0;
  }
  // Gives back a buffer the record owns (to the heap, or its region) and
  // leaves the record over nothing.
  void freeBuffer();
  // Takes over a heap buffer of length bytes for reading.
  void adoptHeapBuffer(uint8_t* bytes, uint32_t length);
  // Makes sure at least room bytes lie between the buffer's start and end.
  void reserveRoom(uint32_t room);
};
