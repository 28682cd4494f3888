// OVAssociation in a typed stream: the object and the count of bound
// aspects as one record ("@i"), then per bound aspect, in aspect order,
// its name, its group and its key ("@@@"). Reading binds each record as
// bindAspect:displayGroup:key: does; the class version is not consulted.
// A record of the wrong kind, an aspect the class lacks or a count the
// stream cannot hold raises, and the association is freed: nothing is
// left half bound.
#include <cstdint>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociation.h"
#include "ovinterface/OVDisplayGroup.h"

namespace {

using ks::str;
using M = OVAssociation;

void encodeWithCoder(M* self, SEL, KSCoder* coder) {
  OVAssociationBinding* slots = self->_bindings();
  int32_t bound = 0;
  for (uint32_t i = 0; i < self->_bindingCount; i++)
    if (slots[i].displayGroup) bound++;
  id object = self->_object;
  coder->encodeValuesOfObrtTypes("@i", &object, &bound);
  KSArray* aspects = ks::asClass<M>(self->isa)->aspects();
  for (uint32_t i = 0; i < self->_bindingCount; i++) {
    if (!slots[i].displayGroup) continue;
    id aspect = aspects->objectAtIndex(i);
    id group = slots[i].displayGroup;
    id key = slots[i].key;
    coder->encodeValuesOfObrtTypes("@@@", &aspect, &group, &key);
  }
}

id initWithCoder(M* self, SEL, KSCoder* coder) {
  ks::FreeReceiverOnRaise guard(self);
  int32_t count = 0;
  {
    ks::DecodedObject object;
    coder->decodeValuesOfObrtTypes("@i", &object.object, &count);
    self = self->initWithObject(object.object);
  }
  if (!self) return self;
  if (count < 0)
    KSException::class_()->raise_format(KSInvalidArgumentException, str<"*** %s -initWithCoder: %d bound aspects">(),
                                        self->isa->name, count);
  // Each record takes a byte at least: a count past the stream's end
  // raises before any of it is read.
  ks::checkCoderRoom(coder, uint32_t(count), nil);
  for (int32_t i = 0; i < count; i++) {
    ks::DecodedObject read[3];
    coder->decodeValuesOfObrtTypes("@@@", &read[0].object, &read[1].object, &read[2].object);
    self->bindAspect_displayGroup_key(ks::as<KSString>(read[0].object), ks::as<OVDisplayGroup>(read[1].object),
                                      ks::as<KSString>(read[2].object));
  }
  guard.dismiss();
  return self;
}

}  // namespace

KS_REGISTER_CATEGORY(OVAssociation, Archiving,
                     {
                         ks::method<encodeWithCoder>("encodeWithCoder:"),
                         ks::method<initWithCoder>("initWithCoder:"),
                     });
