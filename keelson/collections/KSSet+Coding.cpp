// Archiving of sets: the member count ("I") and the members by copy, each
// followed by its count ("I") for a counted set. Decoders size nothing from
// a count beyond what the bytes left can fill, free their receiver on
// failure, and keep a counted set's rule that a present member has a count
// of at least 1: an archived count of 0 is refused.
#include "keelson/collections/KSArrayBuffer.h"
#include "keelson/collections/KSConcreteSet.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/objects/KSTypedStream.h"
#include "keelson/text/KSConstantString.h"

namespace {

using ks::sel;

void encodeCount(KSCoder* coder, uint32_t count) { coder->encodeValueOfObrtType_at("I", &count); }
uint32_t decodeCount(KSCoder* coder) {
  uint32_t count = 0;
  coder->decodeValueOfObrtType_at("I", &count);
  return count;
}
// An owned object; nil raises the insert-nil exception after freeing receiver.
id decodeMember(KSCoder* coder) {
  id member = nil;
  coder->decodeValueOfObrtType_at("@", &member);
  return member;
}

// The count, checked against the size limit and the bytes left. Any
// failure, the coder's own included, frees the receiver.
uint32_t decodeCheckedCount(id self, SEL cmd, KSCoder* coder) {
  uint32_t count = 0;
  {
    ks::Undo freeReceiver([self] { ks::send<void>(self, sel<"dealloc">()); });
    count = decodeCount(coder);
    freeReceiver.dismiss();
  }
  if (count == 0) return 0;
  _KSSetCheckSize(self, cmd, count, "count");
  ks::checkCoderRoom(coder, count, self);
  return count;
}

void encodeWithCoder(KSSet* self, SEL, KSCoder* coder) {
  encodeCount(coder, self->count());
  KSEnumerator* members = self->objectEnumerator();
  while (id member = members->nextObject()) coder->encodeBycopyObject(member);
}

id initWithCoder(KSSet* self, SEL _cmd, KSCoder* coder) {
  uint32_t n = decodeCheckedCount(self, _cmd, coder), decoded = 0;
  ks::ObjectBuffer members(n);
  // Each decoded member comes owned; the new set takes its own reference.
  ks::Undo releaseDecoded([&] {
    for (uint32_t i = 0; i < decoded; i++) KSRelease(members[i]);
  });
  {
    ks::Undo freeReceiver([self] { self->dealloc(); });
    for (; decoded < n; decoded++) members[decoded] = decodeMember(coder);
    freeReceiver.dismiss();
  }
  return self->initWithObjects_count(members.data(), n);
}

id mutableInitWithCoder(KSMutableSet* self, SEL _cmd, KSCoder* coder) {
  uint32_t n = decodeCheckedCount(self, _cmd, coder);
  KSMutableSet* set = self->initWithCapacity(n);
  ks::Undo freeSet([set] { set->dealloc(); });
  for (uint32_t i = 0; i < n; i++) {
    id member = decodeMember(coder);
    if (!member) _KSSetRaiseInsertNilException(set, _cmd);
    ks::Undo release([member] { KSRelease(member); });
    set->addObject(member);
  }
  freeSet.dismiss();
  return set;
}

void countedEncodeWithCoder(KSCountedSet* self, SEL, KSCoder* coder) {
  encodeCount(coder, self->count());
  ks::forEachEntry(self->_table, [coder](KSSimpleDictionaryBucket& b) {
    coder->encodeBycopyObject(ks::memberOf(b.key));
    encodeCount(coder, uint32_t(reinterpret_cast<uintptr_t>(b.value)));
  });
}

// Versions 0 and 1 read alike. A member equal to one already stored is let
// go and the stored one keeps its count.
id countedInitWithCoder(KSCountedSet* self, SEL _cmd, KSCoder* coder) {
  uint32_t version = coder->versionForClassName(ks::str<"KSCountedSet">());
  if (version > 1) {
    KSString* proem = _KSMethodExceptionProem(self, _cmd);
    self->dealloc();
    ks::raise(KSGenericException, "%@: KSCountedSet cannot decode class version %u", proem, version);
  }
  uint32_t n = decodeCheckedCount(self, _cmd, coder);
  KSCountedSet* set = self->initWithCapacity(n);
  ks::Undo freeSet([set] { set->dealloc(); });
  for (uint32_t i = 0; i < n; i++) {
    id member = decodeMember(coder);
    ks::Undo release([member] { KSRelease(member); });
    if (!member) _KSSetRaiseInsertNilException(set, _cmd);
    uint32_t count = decodeCount(coder);
    if (count == 0)
      ks::raise(KSInconsistentArchiveException, "%@: member archived with a count of 0",
                _KSMethodExceptionProem(set, _cmd));
    const void* key = member;
    const void* value = reinterpret_cast<const void*>(uintptr_t(count));
    if (KSSimpleDictionaryInsert(&set->_table, &key, ks::hashOf(member), &value, nullptr, NO)) release.dismiss();
  }
  freeSet.dismiss();
  return set;
}

}  // namespace

KS_REGISTER_CATEGORY(KSSet, Coding,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
KS_REGISTER_CATEGORY(KSMutableSet, Coding, {ks::method<mutableInitWithCoder>("initWithCoder:")});
KS_REGISTER_CATEGORY(KSCountedSet, Coding,
                     {
                         ks::method<countedEncodeWithCoder>("encodeWithCoder:"),
                         ks::method<countedInitWithCoder>("initWithCoder:"),
                     });
