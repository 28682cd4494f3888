// The category KSCoderExtensions1 of Storage: counted like every instance of
// the older root (a last release frees it), and coded as its element type,
// element size and count, then the elements. An archive comes from outside,
// so before anything is made the reader checks that the type is one
// complete type of the size the archive claims and that the bytes left can
// hold the count and the buffer it asks for.
#include <cstring>

#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSHandler.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSTypeEncoding.h"
#include "keelson/objects/KSUniqueCString.h"
#include "keelson/objects/Object+KSCompatibility.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "runtime/Storage.h"

using ks::sel;

namespace {

void release(Storage* self, SEL) {
  if (KSDecrementExtraRefCountWasZero(self)) ks::older::freeObject(self);
}

void encodeWithCoder(Storage* self, SEL, KSCoder* coder) {
  coder->encodeValuesOfObrtTypes("%ii", &self->description, &self->elementSize, &self->numElements);
  if (self->numElements)
    coder->encodeArrayOfObrtType_count_at(self->description, uint32_t(self->numElements), self->dataPtr);
}

[[noreturn]] void inconsistent(const char* why, const char* type, int32_t size, int32_t count) {
  ks::raise(KSInconsistentArchiveException, "*** Storage archive: %s (type '%s', element size %d, count %d)", why,
            type ? type : "(null)", size, count);
}

// The size of the one complete type that type is; 0 when it is not one
// (what KSGetSizeAndAlignment raises for is answered as 0 too).
uint32_t sizeOfOneType(const char* type) {
  uint32_t size = 0;
  KS_DURING
    const char* end = KSGetSizeAndAlignment(type, &size, nullptr);
    if (*end) size = 0;
  KS_HANDLER
    size = 0;
  KS_ENDHANDLER
  return size;
}

Storage* initWithCoder(Storage* self, SEL, KSCoder* coder) {
  ks::FreeReceiverOnRaise guard(self);
  bool olderForm = coder->versionForClassName(ks::str<"Storage">()) == 0;
  const char* type = nullptr;
  int32_t dropped = 0, size = 0, count = 0;
  if (olderForm) {
    char* copy = nullptr;
    coder->decodeValuesOfObrtTypes("*iii", &copy, &dropped, &size, &count);
    type = copy ? _KSUniqueCString(copy) : nullptr;
    KSZoneFree(nullptr, copy);
  } else {
    coder->decodeValuesOfObrtTypes("%ii", &type, &size, &count);
  }
  if (!type) inconsistent("no element type", type, size, count);
  if (count < 0) inconsistent("negative count", type, size, count);
  uint32_t typeSize = sizeOfOneType(type);
  if (typeSize == 0 || int64_t(typeSize) != size) inconsistent("element size is not the type's size", type, size, count);
  // No element takes fewer than 1/16 of its bytes in a stream (a whole
  // double is written in one byte), so the bytes left bound the buffer.
  uint64_t bytes = uint64_t(count) * uint64_t(size);
  if (bytes / 16 > UINT32_MAX) inconsistent("buffer too large", type, size, count);
  ks::checkCoderRoom(coder, uint32_t(count), nil);
  ks::checkCoderRoom(coder, uint32_t(bytes / 16), nil);
  self->description = type;
  self->elementSize = size;
  self->numElements = 0;
  self->maxElements = count;
  if (olderForm || count != 0) {
    self->dataPtr = KSZoneCalloc(self->zone(), bytes ? bytes : 1, 1);
    self->numElements = count;  // zero bytes until read, so free is sound at every step
    coder->decodeArrayOfObrtType_count_at(type, uint32_t(count), self->dataPtr);
  } else {
    self->numElements = count;
  }
  guard.dismiss();
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(Storage, KSCoderExtensions1,
                     {
                         ks::method<ks::older::retain>("retain"),
                         ks::method<ks::older::retainCount>("retainCount"),
                         ks::method<ks::older::autorelease>("autorelease"),
                         ks::method<release>("release"),
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
