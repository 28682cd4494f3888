// The runtime's root classes and its default allocation hooks. Object's
// own methods are the older root protocol: allocation in zones, free, and
// the questions and performs under their older names; a message none of
// its classes answers is refused through doesNotRecognize:.
#include "runtime/Object.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "runtime/obrt_forward.h"
#include "runtime/obrt_private.h"
#include "runtime/obrt_zone.h"

static_assert(sizeof(ProtocolObject) == sizeof(obrt_protocol), "a protocol object is a protocol record");
static_assert(offsetof(obrt_protocol, protocol_name) == sizeof(id));

namespace {

Class objectClass(id self, SEL) { return self->isa; }
Class classClass(Class self, SEL) { return self; }
id objectSelf(id self, SEL) { return self; }

const char* protocolName(Protocol* self, SEL) { return self->protocol_name; }
BOOL protocolConformsTo(Protocol* self, SEL, Protocol* other) { return protocol_conformsTo(self, other); }
obrt_method_description* protocolInstanceDescription(Protocol* self, SEL, SEL sel) {
  return protocol_descriptionForInstanceMethod(self, sel);
}
obrt_method_description* protocolClassDescription(Protocol* self, SEL, SEL sel) {
  return protocol_descriptionForClassMethod(self, sel);
}

obrt_method_description* findDescription(obrt_method_description_list* list, SEL sel) {
  if (!list) return nullptr;
  for (int i = 0; i < list->count; i++)
    if (list->list[i].name == sel) return &list->list[i];
  return nullptr;
}

struct ProtocolTable {
  std::mutex lock;
  std::unordered_map<std::string, Protocol*> byName;
};

ProtocolTable& protocols() {
  static auto* t = new ProtocolTable();
  return *t;
}

id defaultZoneAlloc(Class cls, uint32_t extraBytes, KXZone* zone) {
  id object = static_cast<id>(KXZoneCalloc(zone, 1, size_t(cls->instance_size) + extraBytes));
  if (object) object->isa = cls;
  return object;
}

id defaultZoneCopy(id object, uint32_t extraBytes, KXZone* zone) {
  size_t size = size_t(object->isa->instance_size) + extraBytes;
  id copy = static_cast<id>(KXZoneMalloc(zone, size));
  if (copy) memcpy(copy, object, size);
  return copy;
}

id defaultDealloc(id object) {
  if (!object) return nil;
  object->isa = FreedObject::class_();
  KXZoneFree(nullptr, object);  // the zone that holds it
  return nil;
}

// ---- Object, instance side (class objects answer these too, through the root metaclass).

id objectFree(id self, SEL) {
  _dealloc(self);
  return nil;
}
KXZone* objectZone(id self, SEL) { return KXZoneFromPtr(self); }
id objectCopyFromZone(id self, SEL, KXZone* zone) { return _zoneCopy(self, 0, zone ? zone : KXDefaultMallocZone()); }
BOOL objectRespondsTo(id self, SEL, SEL sel) { return sel && class_respondsToMethod(self->isa, sel); }
BOOL objectConformsTo(id self, SEL, Protocol* protocol) { return class_conformsToProtocol(self->isa, protocol); }
BOOL objectIsKindOf(id self, SEL, Class cls) {
  for (Class c = self->isa; c; c = c->super_class)
    if (c == cls) return YES;
  return NO;
}
BOOL objectIsMemberOf(id self, SEL, Class cls) { return self->isa == cls; }
IMP objectMethodFor(id self, SEL, SEL sel) { return sel ? class_lookupMethod(self->isa, sel) : nullptr; }

void objectDoesNotRecognize(id self, SEL, SEL sel) {
  bool isClass = class_isMetaClass(self->isa);
  char reason[512];
  snprintf(reason, sizeof reason, "%c[%s %s]: selector not recognized", isClass ? '+' : '-',
           isClass ? ks::objectAsClass(self)->name : self->isa->name, sel ? sel_getName(sel) : "(null)");
  _obrt_refusalHook(reason);
}

// A nil selector is refused as not recognized rather than sent.
id objectPerformWith(id self, SEL, SEL sel, id a) {
  if (!sel) objectDoesNotRecognize(self, nullptr, sel);
  return sel ? ks::send<id>(self, sel, a) : nil;
}
id objectPerformWithWith(id self, SEL, SEL sel, id a, id b) {
  if (!sel) objectDoesNotRecognize(self, nullptr, sel);
  return sel ? ks::send<id>(self, sel, a, b) : nil;
}

// The end of every message an Object answers with no method.
obrt_retval objectForward(id self, SEL, SEL sel, void*) {
  ks::send<void>(self, ks::sel<"doesNotRecognize:">(), sel);
  return obrt_retval{};
}

id objectInit(id self, SEL) { return self; }

// ---- Object, class side.

id classAllocFromZone(Class self, SEL, KXZone* zone) { return class_createInstanceFromZone(self, 0, zone); }
Class classPoseAs(Class self, SEL, Class cls) { return class_poseAs(self, cls); }
BOOL classInstancesRespondTo(Class self, SEL, SEL sel) { return sel && class_respondsToMethod(self, sel); }
IMP classInstanceMethodFor(Class self, SEL, SEL sel) { return sel ? class_lookupMethod(self, sel) : nullptr; }
BOOL classConformsTo(Class self, SEL, Protocol* protocol) { return class_conformsToProtocol(self, protocol); }
// Class records belong to the program: free never reaches the allocator with one.
id classFree(Class, SEL) { return nil; }

// ---- Protocol: records of the program, never counted and never freed.

id protocolRetain(id self, SEL) { return self; }
void protocolRelease(id, SEL) {}
uint32_t protocolRetainCount(id, SEL) { return 0xFFFFFFFF; }
id protocolFree(id, SEL) { return nil; }

}  // namespace

KS_ROOT_CLASS_DEFINITION(Object);
KS_REGISTER_CLASS(Object, {
    ks::method<objectClass>("class"),
    ks::method<objectSelf>("self"),
    ks::method<objectInit>("init"),
    ks::method<objectFree>("free"),
    ks::method<objectZone>("zone"),
    ks::method<objectCopyFromZone>("copyFromZone:"),
    ks::method<objectRespondsTo>("respondsTo:"),
    ks::method<objectConformsTo>("conformsTo:"),
    ks::method<objectIsKindOf>("isKindOf:"),
    ks::method<objectIsMemberOf>("isMemberOf:"),
    ks::method<objectPerformWith>("perform:with:"),
    ks::method<objectPerformWithWith>("perform:with:with:"),
    ks::method<objectMethodFor>("methodFor:"),
    ks::method<objectDoesNotRecognize>("doesNotRecognize:"),
    ks::method<objectForward>("forward::"),
}, {
    ks::method<classClass>("class"),
    ks::method<classAllocFromZone>("allocFromZone:"),
    ks::method<classPoseAs>("poseAs:"),
    ks::method<classInstancesRespondTo>("instancesRespondTo:"),
    ks::method<classInstanceMethodFor>("instanceMethodFor:"),
    ks::method<classConformsTo>("conformsTo:"),
    ks::method<classFree>("free"),
});

KS_CLASS_DEFINITION_NAMED(ProtocolObject, "Protocol", Object);
KS_REGISTER_CLASS(ProtocolObject, {
    ks::method<protocolName>("name"),
    ks::method<protocolConformsTo>("conformsTo:"),
    ks::method<protocolInstanceDescription>("descriptionForInstanceMethod:"),
    ks::method<protocolClassDescription>("descriptionForClassMethod:"),
    ks::method<protocolRetain>("retain"),
    ks::method<protocolRetain>("autorelease"),
    ks::method<protocolRelease>("release"),
    ks::method<protocolRetainCount>("retainCount"),
    ks::method<protocolFree>("free"),
});

KS_ROOT_CLASS_DEFINITION(FreedObject);
KS_REGISTER_CLASS(FreedObject, {});

extern "C" {

id (*_zoneAlloc)(Class, uint32_t, KXZone*) = defaultZoneAlloc;
id (*_zoneCopy)(id, uint32_t, KXZone*) = defaultZoneCopy;
id (*_dealloc)(id) = defaultDealloc;

id class_createInstanceFromZone(Class cls, uint32_t extraBytes, KXZone* zone) {
  return cls ? _zoneAlloc(cls, extraBytes, zone ? zone : KXDefaultMallocZone()) : nil;
}

Class obrt_freedObjectClass(void) { return FreedObject::class_(); }

Protocol* obrt_getProtocol(const char* name) {
  if (!name) return nullptr;
  ProtocolTable& t = protocols();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.byName.find(name);
  return it == t.byName.end() ? nullptr : it->second;
}

Protocol* obrt_registerProtocol(Protocol* protocol) {
  if (!protocol || !protocol->protocol_name) return nullptr;
  ProtocolTable& t = protocols();
  std::lock_guard<std::mutex> g(t.lock);
  auto [it, inserted] = t.byName.emplace(protocol->protocol_name, protocol);
  if (inserted) protocol->isa = ProtocolObject::class_();
  return it->second;
}

BOOL protocol_conformsTo(Protocol* protocol, Protocol* other) {
  if (!protocol || !other) return NO;
  if (protocol == other || strcmp(protocol->protocol_name, other->protocol_name) == 0) return YES;
  for (obrt_protocol_list* l = protocol->protocol_list; l; l = l->next)
    for (int i = 0; i < l->count; i++)
      if (protocol_conformsTo(l->list[i], other)) return YES;
  return NO;
}

obrt_method_description* protocol_descriptionForInstanceMethod(Protocol* protocol, SEL sel) {
  if (!protocol) return nullptr;
  if (auto* d = findDescription(protocol->instance_methods, sel)) return d;
  for (obrt_protocol_list* l = protocol->protocol_list; l; l = l->next)
    for (int i = 0; i < l->count; i++)
      if (auto* d = protocol_descriptionForInstanceMethod(l->list[i], sel)) return d;
  return nullptr;
}

obrt_method_description* protocol_descriptionForClassMethod(Protocol* protocol, SEL sel) {
  if (!protocol) return nullptr;
  if (auto* d = findDescription(protocol->class_methods, sel)) return d;
  for (obrt_protocol_list* l = protocol->protocol_list; l; l = l->next)
    for (int i = 0; i < l->count; i++)
      if (auto* d = protocol_descriptionForClassMethod(l->list[i], sel)) return d;
  return nullptr;
}

void class_addProtocols(Class cls, obrt_protocol_list* list) {
  if (!cls || !list) return;
  std::lock_guard<std::recursive_mutex> g(_obrt_runtimeLock());
  list->next = cls->protocols;
  cls->protocols = list;
}

BOOL class_conformsToProtocol(Class cls, Protocol* protocol) {
  for (Class c = cls; c; c = c->super_class)
    for (obrt_protocol_list* l = c->protocols; l; l = l->next)
      for (int i = 0; i < l->count; i++)
        if (protocol_conformsTo(l->list[i], protocol)) return YES;
  return NO;
}

}  // extern "C"
