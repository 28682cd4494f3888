// The category _OVSnapshotStuff of KSArray: the mutable to-many array a
// snapshot's array becomes again. It is the copy-caching array when that
// class is linked in (found by name), else a plain mutable array.
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"

namespace {

id mutableCopyFromSnapshot(KSArray* self, SEL) {
  Class cheap = obrt_getClass("OVCheapCopyMutableArray");
  if (!cheap) return KSMutableArray::class_()->alloc()->initWithArray(self);
  return ks::asClass<KSMutableArray>(cheap)->alloc()->initWithArray(self);
}

}  // namespace

KS_REGISTER_CATEGORY(KSArray, _OVSnapshotStuff, {ks::method<mutableCopyFromSnapshot>("_mutableCopyFromSnapshot")});
