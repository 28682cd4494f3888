// The category KSCoderExtensions1 of List: counted like every instance of
// the older root (a last release frees it, not what it holds), coded as its
// count and then its objects, and freeObjects, which releases what it
// holds. The reader checks an archive's count against the bytes left
// before it makes room; a list read back holds no nil, as addObject: adds none.
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSExtraRefCount.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/Object+KSCompatibility.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "runtime/List.h"

using ks::sel;

namespace {

void release(List* self, SEL) {
  if (KSDecrementExtraRefCountWasZero(self)) ks::older::freeObject(self);
}

void encodeWithCoder(List* self, SEL, KSCoder* coder) {
  coder->encodeValueOfObrtType_at("i", &self->numElements);
  if (self->numElements) coder->encodeArrayOfObrtType_count_at("@", uint32_t(self->numElements), self->dataPtr);
}

// Frees the receiver when the read ends by a raise, after releasing the
// objects read so far (the buffer starts all nil).
struct FreeListOnRaise {
  List* list;
  ~FreeListOnRaise() {
    if (!list) return;
    for (int32_t i = 0; i < list->numElements; i++) KSRelease(list->dataPtr[i]);
    list->numElements = 0;
    ks::send<void>(list, sel<"dealloc">());
  }
};

List* initWithCoder(List* self, SEL, KSCoder* coder) {
  FreeListOnRaise guard{self};
  bool olderForm = coder->versionForClassName(ks::str<"List">()) == 0;
  int32_t dropped = 0, count = 0;
  if (olderForm)
    coder->decodeValuesOfObrtTypes("ii", &dropped, &count);
  else
    coder->decodeValueOfObrtType_at("i", &count);
  if (count < 0) ks::raise(KSInconsistentArchiveException, "*** List archive: negative count %d", count);
  ks::checkCoderRoom(coder, uint32_t(count), nil);
  self->maxElements = count;
  if (olderForm || count != 0) {
    self->dataPtr = static_cast<id*>(KSZoneCalloc(self->zone(), count ? size_t(count) : 1, sizeof(id)));
    self->numElements = count;
    coder->decodeArrayOfObrtType_count_at("@", uint32_t(count), self->dataPtr);
    // The archive may hold nil where the list held none.
    int32_t kept = 0;
    for (int32_t i = 0; i < count; i++)
      if (self->dataPtr[i]) self->dataPtr[kept++] = self->dataPtr[i];
    self->numElements = kept;
  }
  guard.list = nullptr;
  return self;
}

// From the last element to the first, each is sent perform:withObject:.
void makeObjectsPerform(List* self, SEL, SEL s, id object) {
  for (int32_t i = self->numElements; i-- > 0;)
    if (i < self->numElements) ks::send<id>(self->dataPtr[i], sel<"perform:withObject:">(), s, object);
}

List* freeObjects(List* self, SEL) {
  while (id object = self->removeLastObject()) ks::send<void>(object, sel<"release">());
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(List, KSCoderExtensions1,
                     {
                         ks::method<ks::older::retain>("retain"),
                         ks::method<ks::older::retainCount>("retainCount"),
                         ks::method<ks::older::autorelease>("autorelease"),
                         ks::method<release>("release"),
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                         ks::method<makeObjectsPerform>("makeObjectsPerform:withObject:"),
                         ks::method<freeObjects>("freeObjects"),
                     });
