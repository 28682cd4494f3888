// The value serialization categories. Reading walks the data's own bytes
// from the offset to the data's length; the offset is checked against the
// length before anything is read, so a stale or foreign offset raises.
#include "keelson/objects/KSValueSerialization.h"

#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSWalkData.h"

namespace {

void serializeDataAt(KSMutableData* self, SEL, const void* address, const char* type, id context) {
  KSWalkCursor cursor{};
  cursor.data = self;
  cursor.primitives = &KSDataFuncList;
  cursor.handler = context;
  _KSWalkData(KSWalkEncode, YES, &cursor, const_cast<void*>(address), type);
}

void deserializeDataAt(KSData* self, SEL, void* address, const char* type, uint32_t* offset, id context) {
  uint32_t length = self->length();
  if (*offset > length) ks::raise(KSInternalInconsistencyException, "no more data to decode");
  auto* bytes = static_cast<uint8_t*>(const_cast<void*>(self->bytes()));
  KSWalkCursor cursor{};
  cursor.data = self;
  cursor.start = bytes;
  cursor.position = bytes + *offset;
  cursor.end = bytes + length;
  cursor.handler = context;
  _KSWalkData(KSWalkDecode, YES, &cursor, address, type);
  *offset = static_cast<uint32_t>(cursor.position - bytes);
}

}  // namespace

KS_REGISTER_CATEGORY(KSMutableData, KSDataObrtTypeSerialization,
                     {ks::method<serializeDataAt>("serializeDataAt:ofObrtType:context:")});
KS_REGISTER_CATEGORY(KSData, KSDataObrtTypeDeserialization,
                     {ks::method<deserializeDataAt>("deserializeDataAt:ofObrtType:atCursor:context:")});
