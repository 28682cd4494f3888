// Making and writing the proxies of server objects, and reading a
// reference proxy back: it stands for the server object of its global ID,
// which must be one the distribution context sent (it raises for an
// unknown one). A complete proxy is never read on the server: it would
// set values outside change tracking and record objects it never inserts.
#include "ovjavaclient/OVProxies.h"

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSMutableArray.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVClassDescription.h"
#include "ovcontrol/OVEditingContext.h"
#include "ovcontrol/OVGlobalID.h"
#include "ovcontrol/OVNull.h"

namespace {

using ks::sel;

BOOL yes(id, SEL) { return YES; }
BOOL yesClass(Class, SEL) { return YES; }
BOOL noClass(Class, SEL) { return NO; }

bool isKind(id object, Class cls) { return object && ks::send<BOOL>(object, sel<"isKindOfClass:">(), cls); }

// ---- OVReferenceProxy

OVReferenceProxy* initReference(OVReferenceProxy* self, SEL, OVGlobalID* gid) {
  self = ks::sendSuper<OVReferenceProxy*>(&OVReferenceProxy::_obrt_class, self, sel<"init">());
  if (self) self->_gid = KSRetain(gid);
  return self;
}

OVReferenceProxy* initReferenceWithCoder(OVReferenceProxy* self, SEL, KSCoder* coder) {
  self = ks::sendSuper<OVReferenceProxy*>(&OVReferenceProxy::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  self->_gid = static_cast<OVGlobalID*>(KSRetain(coder->decodeObject()));
  if (!isKind(self->_gid, OVGlobalID::class_()))
    ks::raise(KSGenericException, "*** OVReferenceProxy: a global ID expected");
  return self;
}

void deallocReference(OVReferenceProxy* self, SEL) {
  KSRelease(self->_gid);
  ks::sendSuper<void>(&OVReferenceProxy::_obrt_class, self, sel<"dealloc">());
}

OVGlobalID* referenceGlobalID(OVReferenceProxy* self, SEL) { return self->_gid; }

void encodeReference(OVReferenceProxy* self, SEL, KSCoder* coder) { coder->encodeObject(self->_gid); }

id referenceReplacement(OVReferenceProxy* self, SEL, OVEditingContext*, id context) {
  ks::send<id>(context, sel<"_globalIDFromClient:">(), self->_gid);
  return ks::send<id>(context, sel<"_serverOVWithGlobalID:">(), self->_gid);
}

// ---- OVCompleteProxy

OVCompleteProxy* initComplete(OVCompleteProxy* self, SEL, OVGlobalID* gid, id object) {
  self = ks::sendSuper<OVCompleteProxy*>(&OVCompleteProxy::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  self->_gid = KSRetain(gid);
  OVClassDescription* description = ks::send<OVClassDescription*>(object, sel<"classDescription">());
  self->_classDescription = KSRetain(description);
  self->_properties = KSMutableArray::class_()->alloc()->init();
  self->_toOneClassDescriptions = KSMutableArray::class_()->alloc()->init();
  id null = OVNull::class_()->null();
  KSArray* attributes = ks::send<KSArray*>(description, sel<"clientAttributeKeys">());
  for (uint32_t i = 0, n = attributes ? attributes->count() : 0; i < n; i++) {
    id value = ks::send<id>(object, sel<"valueForKey:">(), attributes->objectAtIndex(i));
    self->_properties->addObject(value ? value : null);
  }
  OVEditingContext* ec = ks::send<BOOL>(object, sel<"respondsToSelector:">(), sel<"editingContext">())
                             ? ks::send<OVEditingContext*>(object, sel<"editingContext">())
                             : nil;
  KSArray* toOnes = ks::send<KSArray*>(description, sel<"clientToOneRelationshipKeys">());
  for (uint32_t i = 0, n = toOnes ? toOnes->count() : 0; i < n; i++) {
    KSString* key = static_cast<KSString*>(toOnes->objectAtIndex(i));
    id destination = ks::send<id>(object, sel<"valueForKey:">(), key);
    OVGlobalID* destinationID = destination && ec ? ec->globalIDForObject(destination) : nil;
    self->_properties->addObject(destinationID ? static_cast<id>(destinationID) : null);
    OVClassDescription* destinationDescription = description->classDescriptionForDestinationKey(key);
    self->_toOneClassDescriptions->addObject(destinationDescription ? static_cast<id>(destinationDescription) : null);
  }
  return self;
}

id initCompleteRefused(OVCompleteProxy* self, SEL, KSCoder*) {
  (void)self;
  ks::raise(KSGenericException, "Decoding an OVCompleteProxy on the server is not allowed ");
}

void deallocComplete(OVCompleteProxy* self, SEL) {
  KSRelease(self->_gid);
  KSRelease(self->_classDescription);
  KSRelease(self->_properties);
  KSRelease(self->_toOneClassDescriptions);
  ks::sendSuper<void>(&OVCompleteProxy::_obrt_class, self, sel<"dealloc">());
}

void encodeComplete(OVCompleteProxy* self, SEL, KSCoder* coder) {
  coder->encodeObject(self->_gid);
  coder->encodeObject(self->_classDescription);
  coder->encodeObject(self->_properties);
  coder->encodeObject(self->_toOneClassDescriptions);
}

}  // namespace

KS_CLASS_DEFINITION(OVReferenceProxy, KSObject);
KS_REGISTER_CLASS(OVReferenceProxy,
                  {ks::method<initReference>("initWithGlobalID:"), ks::method<initReferenceWithCoder>("initWithCoder:"),
                   ks::method<deallocReference>("dealloc"), ks::method<referenceGlobalID>("globalID"),
                   ks::method<encodeReference>("encodeWithCoder:"), ks::method<yes>("isOVProxy"),
                   ks::method<referenceReplacement>("replacementOVInEditingContext:data:")},
                  {ks::method<yesClass>("shouldRecordCodingReferences")});
KS_CLASS_DEFINITION(OVCompleteProxy, KSObject);
KS_REGISTER_CLASS(OVCompleteProxy,
                  {ks::method<initComplete>("initWithGlobalID:orventObject:"),
                   ks::method<deallocComplete>("dealloc"), ks::method<encodeComplete>("encodeWithCoder:"),
                   ks::method<initCompleteRefused>("initWithCoder:"),
                   ks::method<yes>("isOVProxy")},
                  {ks::method<noClass>("shouldRecordCodingReferences")});
