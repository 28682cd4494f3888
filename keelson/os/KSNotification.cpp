// The abstract KSNotification: its constructors, equality, text form and
// coding, all made from name, object and userInfo. Allocating the cluster's
// class itself answers a KSConcreteNotification; a notification travels
// by copy and is its own copy, since it never changes.
#include "keelson/os/KSNotification.h"

#include "keelson/collections/KSDictionary.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSException.h"
#include "keelson/objects/KSLibraryPrivate.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/os/KSZone.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSMutableString.h"

namespace {

using ks::sel;

id allocWithZone(Class self, SEL, KSZone* zone) {
  Class cls = self == KSNotification::class_() ? KSConcreteNotification::class_() : self;
  return KSAllocateObject(cls, 0, zone);
}

id notificationWithNameObjectUserInfo(Class self, SEL, KSString* name, id object, KSDictionary* userInfo) {
  return ks::asClass<KSNotification>(self)->alloc()->initWithName_object_userInfo(name, object, userInfo)->autorelease();
}

id notificationWithNameObject(Class self, SEL, KSString* name, id object) {
  return ks::asClass<KSNotification>(self)->notificationWithName_object_userInfo(name, object, nullptr);
}

id init(KSNotification* self, SEL _cmd) {
  ks::raise(KSGenericException, "%@: should never be used", _KSMethodExceptionProem(self, _cmd));
}

id abstractGetter(KSNotification* self, SEL _cmd) { KSRequestConcreteImplementation(self, _cmd, KSNotification::class_()); }

id abstractInit(KSNotification* self, SEL _cmd, KSString*, id, KSDictionary*) { _KSRequestConcreteObject(self, _cmd); }

KSString* description(KSNotification* self, SEL) {
  KSString* name = self->name();
  id object = self->object();
  KSDictionary* userInfo = self->userInfo();
  KSMutableString* text = KSMutableString::class_()->stringWithCapacity(256);
  id cls = ks::classAsObject(self->isa);
  const void* address = self;
  if (object && userInfo)
    text->appendFormat(ks::str<"%@ %x {name = %@; object = %@; userInfo = %@}">(), cls, address, name, object, userInfo);
  else if (object)
    text->appendFormat(ks::str<"%@ %x {name = %@; object = %@}">(), cls, address, name, object);
  else if (userInfo)
    text->appendFormat(ks::str<"%@ %x {name = %@; userInfo = %@}">(), cls, address, name, userInfo);
  else
    text->appendFormat(ks::str<"%@ %x {name = %@}">(), cls, address, name);
  return text;
}

uint32_t hash(KSNotification* self, SEL) { return ks::rootFace(self->name())->hash(); }

// Identical objects and equal user information: a notification without
// user information equals only itself, as isEqualToDictionary: of nil is NO.
BOOL isEqual(KSNotification* self, SEL, id other) {
  if (other == self) return YES;
  if (!other || !ks::rootFace(other)->isKindOfClass(KSNotification::class_())) return NO;
  auto* that = static_cast<KSNotification*>(other);
  if (!self->name()->isEqualToString(that->name())) return NO;
  if (self->object() != that->object()) return NO;
  return self->userInfo()->isEqualToDictionary(that->userInfo());
}

id copyWithZone(KSNotification* self, SEL, KSZone*) { return KSRetain(self); }
Class classForCoder(KSNotification*, SEL) { return KSNotification::class_(); }
id replacementObjectForPortCoder(KSNotification* self, SEL, KSCoder*) { return self; }

void encodeWithCoder(KSNotification* self, SEL, KSCoder* coder) {
  coder->encodeObject(self->name());
  coder->encodeObject(self->object());
  coder->encodeObject(self->userInfo());
}

// The three parts come from outside: a name that is not a string or user
// information that is not a dictionary is refused, not sent messages it
// may not answer.
id initWithCoder(KSNotification* self, SEL, KSCoder* coder) {
  id name = coder->decodeObject();
  id object = coder->decodeObject();
  id userInfo = coder->decodeObject();
  const char* refusal = nullptr;
  if (name && !ks::rootFace(name)->isKindOfClass(__KSStringClass))
    refusal = "the name is not a string";
  else if (userInfo && !ks::rootFace(userInfo)->isKindOfClass(__KSDictionaryClass))
    refusal = "the user information is not a dictionary";
  Class cls = self->isa;
  KSZone* zone = KSZoneFromPointer(self);
  self->dealloc();
  if (refusal) ks::raise(KSInconsistentArchiveException, "*** %s in an archived notification", refusal);
  return ks::asClass<KSNotification>(cls)->allocWithZone(zone)->initWithName_object_userInfo(
      ks::as<KSString>(name), object, ks::as<KSDictionary>(userInfo));
}

}  // namespace

KS_CLASS_DEFINITION(KSNotification, KSObject);
KS_REGISTER_CLASS(KSNotification,
                  {
                      ks::method<init>("init"),
                      ks::method<abstractInit>("initWithName:object:userInfo:"),
                      ks::method<abstractGetter>("name"),
                      ks::method<abstractGetter>("object"),
                      ks::method<abstractGetter>("userInfo"),
                      ks::method<description>("description"),
                      ks::method<hash>("hash"),
                      ks::method<isEqual>("isEqual:"),
                      ks::method<copyWithZone>("copyWithZone:"),
                      ks::method<classForCoder>("classForCoder"),
                      ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:"),
                      ks::method<encodeWithCoder>("encodeWithCoder:"),
                      ks::method<initWithCoder>("initWithCoder:"),
                  },
                  {
                      ks::method<allocWithZone>("allocWithZone:"),
                      ks::method<notificationWithNameObject>("notificationWithName:object:"),
                      ks::method<notificationWithNameObjectUserInfo>("notificationWithName:object:userInfo:"),
                  });
