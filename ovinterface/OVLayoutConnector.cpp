// OVAspectConnector's operations and its typed-stream form: the
// association and the aspect name as one record of two objects ("@@").
// Both ends of replaceObject:withObject: are tested, so an object that is
// both the destination and the association's object is replaced as both.
#include "ovinterface/OVLayoutConnector.h"

#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovinterface/OVAssociation.h"
#include "ovinterface/OVAssociationSupport.h"
#include "ovinterface/OVDisplayGroup.h"

namespace {

using ks::sel;
using ks::str;
using M = OVAspectConnector;

// Takes the association and a copy of the name, or raises with the
// receiver left for the caller to free.
void take(M* self, OVAssociation* association, KSString* aspect) {
  if (!association)
    KSException::class_()->raise_format(KSInvalidArgumentException,
                                        str<"*** OVAspectConnector: no association for aspect %@">(), aspect);
  if (!ov::association::slotFor(association, aspect))
    KSException::class_()->raise_format(KSInvalidArgumentException, str<"*** OVAspectConnector: %s has no aspect %@">(),
                                        association->isa->name, aspect);
  self->_association = KSRetain(association);
  self->_aspectName = static_cast<KSString*>(aspect->copy());
}

M* initWithAssociation(M* self, SEL, OVAssociation* association, KSString* aspect) {
  ks::FreeReceiverOnRaise guard(self);
  self = ks::sendSuper<M*>(&M::_obrt_class, self, sel<"init">());
  if (!self) return self;
  take(self, association, aspect);
  guard.dismiss();
  return self;
}

OVAssociation* association(M* self, SEL) { return self->_association; }
KSString* aspectName(M* self, SEL) { return self->_aspectName; }
KSString* destinationKey(M* self, SEL) { return self->_association->displayGroupKeyForAspect(self->_aspectName); }

KSString* label(M* self, SEL) {
  return KSString::class_()->stringWithFormat(str<"%@: %@">(), self->_aspectName, self->destinationKey());
}

id source(M* self, SEL) { return self->_association->object(); }
OVDisplayGroup* destination(M* self, SEL) { return self->_association->displayGroupForAspect(self->_aspectName); }
void establishConnection(M* self, SEL) { self->_association->establishConnection(); }
void removed(M* self, SEL) { self->_association->bindAspect_displayGroup_key(self->_aspectName, nil, nil); }

void replaceObject(M* self, SEL, id old, id replacement) {
  if (!old) return;
  if (old == reinterpret_cast<id>(self->destination()))
    self->_association->bindAspect_displayGroup_key(self->_aspectName, ks::as<OVDisplayGroup>(replacement),
                                                    self->destinationKey());
  if (old == self->_association->object()) self->_association->_setObject(replacement);
}

void encodeWithCoder(M* self, SEL, KSCoder* coder) {
  id association = self->_association;
  id aspect = self->_aspectName;
  coder->encodeValuesOfObrtTypes("@@", &association, &aspect);
}

id initWithCoder(M* self, SEL, KSCoder* coder) {
  ks::FreeReceiverOnRaise guard(self);
  ks::DecodedObject read[2];
  coder->decodeValuesOfObrtTypes("@@", &read[0].object, &read[1].object);
  take(self, ks::as<OVAssociation>(read[0].object), ks::as<KSString>(read[1].object));
  guard.dismiss();
  return self;
}

void dealloc(M* self, SEL) {
  KSRelease(self->_association);
  KSRelease(self->_aspectName);
  ks::sendSuper<void>(&M::_obrt_class, self, sel<"dealloc">());
}

}  // namespace

KS_CLASS_DEFINITION(OVAspectConnector, KSObject);
KS_REGISTER_CLASS(OVAspectConnector,
                  {
                      ks::method<initWithAssociation>("initWithAssociation:aspectName:"),
                      ks::method<association>("association"),
                      ks::method<aspectName>("aspectName"),
                      ks::method<destinationKey>("destinationKey"),
                      ks::method<label>("label"),
                      ks::method<source>("source"),
                      ks::method<destination>("destination"),
                      ks::method<establishConnection>("establishConnection"),
                      ks::method<removed>("removed"),
                      ks::method<replaceObject>("replaceObject:withObject:"),
                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                      ks::method<dealloc>("dealloc"),
                  },
                  {},
                  {
                      ks::ivar<&M::_association>("association"),
                      ks::ivar<&M::_aspectName>("aspectName"),
                  });
