// KSCoder, the abstract class of every coder: the vocabulary that
// encodeWithCoder: and initWithCoder: speak. Concrete coders implement the
// two value primitives (a type string and the address of a C value), the
// data-object primitives and versionForClassName:; everything else here is
// built on them. A decoded object ("@") comes owned by the caller of
// decodeValueOfObrtType:at:, autoreleased from decodeObject.
//
//   int count = 0;
//   coder->decodeValueOfObrtType_at("i", &count);
//   id first = coder->decodeObject();
#pragma once

#include "keelson/objects/KSGeometry.h"
#include "keelson/objects/KSObject.h"
#include "runtime/ks_arglist.h"

struct KSData;
struct KSMutableData;

struct KSCoder : KSObject {
  KS_CLASS_FACE(KSCoder)

  // ---- The primitives (abstract here).
  void encodeValueOfObrtType_at(const char* type, const void* address) {
    ks::send<void>(this, ks::sel<"encodeValueOfObrtType:at:">(), type, address);
  }
  void encodeDataObject(KSData* data) { ks::send<void>(this, ks::sel<"encodeDataObject:">(), data); }
  void decodeValueOfObrtType_at(const char* type, void* address) {
    ks::send<void>(this, ks::sel<"decodeValueOfObrtType:at:">(), type, address);
  }
  KSData* decodeDataObject() { return ks::send<KSData*>(this, ks::sel<"decodeDataObject">()); }
  uint32_t versionForClassName(KSString* className) {
    return ks::send<uint32_t>(this, ks::sel<"versionForClassName:">(), className);
  }

  // ---- Built on them.
  void encodeObject(id object) { ks::send<void>(this, ks::sel<"encodeObject:">(), object); }
  void encodePropertyList(id plist) { ks::send<void>(this, ks::sel<"encodePropertyList:">(), plist); }
  void encodeBycopyObject(id object) { ks::send<void>(this, ks::sel<"encodeBycopyObject:">(), object); }
  void encodeByrefObject(id object) { ks::send<void>(this, ks::sel<"encodeByrefObject:">(), object); }
  void encodeRootObject(id object) { ks::send<void>(this, ks::sel<"encodeRootObject:">(), object); }
  void encodeConditionalObject(id object) { ks::send<void>(this, ks::sel<"encodeConditionalObject:">(), object); }
  // One value per complete type of types, each with its own address.
  template <class... A>
  void encodeValuesOfObrtTypes(const char* types, A... addresses) {
    ks::send<void>(this, ks::sel<"encodeValuesOfObrtTypes:">(), types, ks::ArgPack<A...>(addresses...).list());
  }
  void encodeArrayOfObrtType_count_at(const char* type, uint32_t count, const void* address) {
    ks::send<void>(this, ks::sel<"encodeArrayOfObrtType:count:at:">(), type, count, address);
  }
  void encodeBytes_length(const void* bytes, uint32_t length) {
    ks::send<void>(this, ks::sel<"encodeBytes:length:">(), bytes, length);
  }
  id decodeObject() { return ks::send<id>(this, ks::sel<"decodeObject">()); }
  id decodePropertyList() { return ks::send<id>(this, ks::sel<"decodePropertyList">()); }
  template <class... A>
  void decodeValuesOfObrtTypes(const char* types, A... addresses) {
    ks::send<void>(this, ks::sel<"decodeValuesOfObrtTypes:">(), types, ks::ArgPack<A...>(addresses...).list());
  }
  void decodeArrayOfObrtType_count_at(const char* type, uint32_t count, void* address) {
    ks::send<void>(this, ks::sel<"decodeArrayOfObrtType:count:at:">(), type, count, address);
  }
  // The bytes stay valid while the coder (or the current autorelease level) lives.
  void* decodeBytesWithReturnedLength(uint32_t* length) {
    return ks::send<void*>(this, ks::sel<"decodeBytesWithReturnedLength:">(), length);
  }
  void setObjectZone(KSZone* zone) { ks::send<void>(this, ks::sel<"setObjectZone:">(), zone); }
  KSZone* objectZone() { return ks::send<KSZone*>(this, ks::sel<"objectZone">()); }
  uint32_t systemVersion() { return ks::send<uint32_t>(this, ks::sel<"systemVersion">()); }
  // One byte written and one read back; the typed-stream coders answer
  // them (KSArchiver+Bytes.cpp).
  void _encodeByte(char byte) { ks::send<void>(this, ks::sel<"_encodeByte:">(), byte); }
  char _decodeByte() { return ks::send<char>(this, ks::sel<"_decodeByte">()); }
  void encodeKXObject(id object) { ks::send<void>(this, ks::sel<"encodeKXObject:">(), object); }
  id decodeKXObject() { return ks::send<id>(this, ks::sel<"decodeKXObject">()); }

  // Raises the coder's premature-end exception unless count items of at
  // least one byte each can still be read: decoders of collections ask it
  // before making room for a count read from the stream. Coders that cannot
  // tell (the default) let every count pass.
  void _checkRoomForCount(uint32_t count) { ks::send<void>(this, ks::sel<"_checkRoomForCount:">(), count); }

  // ---- Geometry (KSCoder+Geometry.cpp): the floats in field order.
  void encodePoint(KSPoint point) { ks::send<void>(this, ks::sel<"encodePoint:">(), point); }
  void encodeSize(KSSize size) { ks::send<void>(this, ks::sel<"encodeSize:">(), size); }
  void encodeRect(KSRect rect) { ks::send<void>(this, ks::sel<"encodeRect:">(), rect); }
  KSPoint decodePoint() { return ks::send<KSPoint>(this, ks::sel<"decodePoint">()); }
  KSSize decodeSize() { return ks::send<KSSize>(this, ks::sel<"decodeSize">()); }
  KSRect decodeRect() { return ks::send<KSRect>(this, ks::sel<"decodeRect">()); }
};

namespace ks {
// For initWithCoder: implementations: frees the receiver (dealloc, as they
// do on failure) when the scope is left by a raise, unless dismissed first.
class FreeReceiverOnRaise {
 public:
  explicit FreeReceiverOnRaise(id receiver) : receiver_(receiver) {}
  ~FreeReceiverOnRaise() {
    if (receiver_) send<void>(receiver_, sel<"dealloc">());
  }
  FreeReceiverOnRaise(const FreeReceiverOnRaise&) = delete;
  FreeReceiverOnRaise& operator=(const FreeReceiverOnRaise&) = delete;
  void dismiss() { receiver_ = nil; }

 private:
  id receiver_;
};

// An object a coder handed out owned ("@" through decodeValueOfObrtType:at:),
// held for an initWithCoder: to check and take; released when the scope
// ends unless taken (set to nil) first. Autoreleasing it instead goes wrong
// when an archive makes it the receiver itself and a later check fails: the
// receiver is freed while the pool still holds it. Declared after the
// receiver's FreeReceiverOnRaise, it is let go before the receiver is.
struct DecodedObject {
  id object = nil;
  DecodedObject() = default;
  DecodedObject(const DecodedObject&) = delete;
  DecodedObject& operator=(const DecodedObject&) = delete;
  ~DecodedObject() { KSRelease(object); }
};

// For initWithCoder: implementations that make room for count items read
// from coder: raises the coder's premature-end exception, after freeing
// receiver as such initializers do on failure, when the stream cannot hold
// count more items.
void checkCoderRoom(KSCoder* coder, uint32_t count, id receiver);

// Sends initWithCoder: to object, a new instance, for a coder that keeps no
// table of what it read: when the initializer raises without freeing its
// receiver, the receiver is freed on the way out, so it is freed exactly
// once either way. Answers what the initializer answered.
id initializeFromCoder(id object, id coder);
}  // namespace ks

extern "C" {
// Reads an object written by encodeKXObject:: a byte count ("i"), that
// many bytes ("c"), unarchived.
id KXReadKSObjectFromCoder(KSCoder* coder);
}
