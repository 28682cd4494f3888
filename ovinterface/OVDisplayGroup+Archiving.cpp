// OVDisplayGroup in a typed stream (interface files): the data source and
// the delegate as conditional objects, an empty slot, the sort orderings,
// the qualifier, four flag bytes and the local keys. Reading follows the
// version the archive records for the class: above 269 a qualifier, 262 and
// above the optimistic-refresh byte, 222 and above the fetch-on-load and
// validation bytes (221 and below: four bytes dropped), 261 and below a
// trailing integer dropped. A version above 270 is of a later format and
// raises. Only the first construction stage runs: awakeFromNib finishes.
#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVDataSource.h"
#include "ovcontrol/OVQualifier.h"
#include "ovinterface/OVDisplayGroup.h"
#include "ovinterface/OVDisplayGroupSupport.h"

namespace {

using ks::str;
using M = OVDisplayGroup;
using ov::displaygroup::setFlag;

constexpr uint32_t kVersion = 270;

void encodeWithCoder(M* self, SEL, KSCoder* coder) {
  coder->encodeConditionalObject(self->_dataSource);
  coder->encodeConditionalObject(self->_delegate);
  coder->encodeConditionalObject(nil);
  coder->encodeObject(self->_sortOrdering);
  coder->encodeObject(self->_qualifier);
  coder->_encodeByte(self->fetchesOnLoad() ? 1 : 0);
  coder->_encodeByte(self->validatesChangesImmediately() ? 1 : 0);
  coder->_encodeByte(self->selectsFirstObjectAfterFetch() ? 1 : 0);
  coder->_encodeByte(self->usesOptimisticRefresh() ? 1 : 0);
  coder->encodeObject(self->localKeys());
}

// The next object, owned by the caller's DecodedObject.
id next(KSCoder* coder, ks::DecodedObject& read) {
  coder->decodeValueOfObrtType_at("@", &read.object);
  return read.object;
}

BOOL flagOf(char byte) { return (byte & 1) ? YES : NO; }

// Each object is checked for its kind before the group takes it (a wrong
// kind raises, naming the kind wanted); a short or broken archive raises
// from the coder. Either way the group is freed.
id initWithCoder(M* self, SEL, KSCoder* coder) {
  ks::FreeReceiverOnRaise guard(self);
  uint32_t version = coder->versionForClassName(str<"OVDisplayGroup">());
  if (version > kVersion)
    KSException::class_()->raise_format(KSInvalidArgumentException,
                                        str<"OVDisplayGroup: archive version %u is newer than %u">(), version,
                                        kVersion);
  self = self->_init();
  if (!self) return self;
  {
    ks::DecodedObject read[4];
    self->setDataSource(ks::as<OVDataSource>(next(coder, read[0])));
    id delegate = next(coder, read[1]);
    if (delegate && delegate != static_cast<id>(self)) {
      self->_delegate = KSRetain(delegate);
      self->_flags |= M::kOwnsDelegate;
    }
    next(coder, read[2]);
    self->setSortOrderings(ks::as<KSArray>(next(coder, read[3])));
  }
  if (version > 269) {
    ks::DecodedObject read;
    self->setQualifier(ks::as<OVQualifier>(next(coder, read)));
  }
  if (version <= 221) {
    for (int i = 0; i < 4; i++) coder->_decodeByte();
  } else {
    setFlag(self, M::kAutoFetch, flagOf(coder->_decodeByte()));
    setFlag(self, M::kValidateImmediately, flagOf(coder->_decodeByte()));
  }
  setFlag(self, M::kSelectsFirstObjectAfterFetch, flagOf(coder->_decodeByte()));
  if (version > 261) setFlag(self, M::kOptimisticRefresh, flagOf(coder->_decodeByte()));
  {
    ks::DecodedObject read;
    self->setLocalKeys(ks::as<KSArray>(next(coder, read)));
  }
  if (version <= 261) {
    int32_t dropped = 0;
    coder->decodeValueOfObrtType_at("i", &dropped);
  }
  guard.dismiss();
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(OVDisplayGroup, Archiving,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
