// The methods of MKKDKeyEnumerator: filled slots first, skipping empty
// ones, then (made once) the overflow dictionary's own key enumerator.
#include "ovcontrol/MKKDKeyEnumerator.h"

#include "ovcontrol/_OVMutableKnownKeyDictionary.h"

MKKDKeyEnumerator* ov::keyEnumeratorOf(_OVMutableKnownKeyDictionary* dictionary) {
  auto* walk = MKKDKeyEnumerator::class_()->alloc()->init();
  walk->target = KSRetain(dictionary);
  walk->end = static_cast<int>(dictionary->info ? dictionary->info->count : 0);
  walk->tvalues = ov::valueSlots(dictionary);
  walk->keys = dictionary->info ? ov::keySlots(dictionary->info) : nullptr;
  return walk->autorelease();
}

namespace {

id nextObject(MKKDKeyEnumerator* self, SEL) {
  while (self->position < self->end) {
    int slot = self->position++;
    if (self->tvalues[slot]) return self->keys[slot];
  }
  if (!self->extraEnumerator) {
    if (!self->target->extras) return nil;
    self->extraEnumerator = KSRetain(self->target->extras->keyEnumerator());
  }
  return self->extraEnumerator->nextObject();
}

void dealloc(MKKDKeyEnumerator* self, SEL) {
  KSRelease(self->target);
  KSRelease(self->extraEnumerator);
  ks::sendSuper<void>(&MKKDKeyEnumerator::_obrt_class, self, ks::sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(MKKDKeyEnumerator, KSEnumerator);
KS_REGISTER_CLASS(MKKDKeyEnumerator, {ks::method<nextObject>("nextObject"), ks::method<dealloc>("dealloc")});
