// VLURLValuedElementData: one entry of the resource manager's data cache,
// the bytes a URL-valued element or a directly addressed resource serves,
// with their MIME type and the key the browser asks for them by ("vldata").
// An entry without data names a file by its key, read at each delivery
// when it lies under a directory the resource manager searches; an
// entry made without a key takes a short unique ID and is temporary: the
// resource request handler serves it once and removes it.
//
//   VLURLValuedElementData* d = VLURLValuedElementData::class_()->alloc()
//       ->initWithData_mimeType_key(bytes, ks::str<"image/gif">(), nil);  // temporary
#pragma once

#include "keelson/objects/KSObject.h"

struct KSData;
struct KSString;
struct VLResponse;

struct VLURLValuedElementData : KSObject {
  KS_CLASS_FACE(VLURLValuedElementData)

  KSString* _key;
  KSString* _mimeType;
  KSData* _data;
  BOOL _temporaryKey;

  // Raises without data and key, or without a MIME type.
  VLURLValuedElementData* initWithData_mimeType_key(KSData* data, KSString* mimeType, KSString* key) {
    return ks::send<VLURLValuedElementData*>(this, ks::sel<"initWithData:mimeType:key:">(), data, mimeType, key);
  }
  KSString* key() { return ks::send<KSString*>(this, ks::sel<"key">()); }
  KSString* type() { return ks::send<KSString*>(this, ks::sel<"type">()); }
  KSData* data() { return ks::send<KSData*>(this, ks::sel<"data">()); }
  BOOL isTemporary() { return ks::send<BOOL>(this, ks::sel<"isTemporary">()); }
  // The bytes with "content-length" and "content-type"; context may be nil.
  void appendToResponse_inContext(VLResponse* response, id context) {
    ks::send<void>(this, ks::sel<"appendToResponse:inContext:">(), response, context);
  }
  // The URL that fetches the bytes through the resource request handler.
  void appendDataURLToResponse_inContext(VLResponse* response, id context) {
    ks::send<void>(this, ks::sel<"appendDataURLToResponse:inContext:">(), response, context);
  }
};
