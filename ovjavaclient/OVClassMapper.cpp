// The class mapper's tables and rules. The two name tables change together
// under the lock: registering a pair sets the name's class and the class's
// name (an older name of the class still leads to it). The lock is never
// held while the runtime or the delegate is asked, so a delegate may ask
// the mapper again.
#include "ovjavaclient/OVClassMapper.h"

#include <mutex>

#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSEnumerator.h"
#include "keelson/collections/KSMapTable.h"
#include "keelson/objects/KSObject.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"

KS_DEFINE_CONSTANT_STRING_TEXT(_DefaultPackageNameKey, "DefaultPackageName");

namespace {

using ks::sel;
using Mapper = OVClassMapper;

KSMapTable* newNameToClassTable() {
  return KSCreateMapTableWithZone(KSObjectMapKeyCallBacks, KSNonOwnedPointerMapValueCallBacks, 64, nullptr);
}

Mapper* init(Mapper* self, SEL) {
  self = ks::sendSuper<Mapper*>(&Mapper::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  self->_packageToPrefixMap = KSCreateMapTableWithZone(KSObjectMapKeyCallBacks, KSObjectMapValueCallBacks, 16, nullptr);
  self->_nameToClassMap = newNameToClassTable();
  self->_classToNameMap =
      KSCreateMapTableWithZone(KSNonOwnedPointerMapKeyCallBacks, KSObjectMapValueCallBacks, 64, nullptr);
  self->_decodableNameToClassMap = newNameToClassTable();
  self->_lock = new std::mutex;
  return self;
}

void dealloc(Mapper* self, SEL) {
  if (self->_packageToPrefixMap) KSFreeMapTable(self->_packageToPrefixMap);
  if (self->_nameToClassMap) KSFreeMapTable(self->_nameToClassMap);
  if (self->_classToNameMap) KSFreeMapTable(self->_classToNameMap);
  if (self->_decodableNameToClassMap) KSFreeMapTable(self->_decodableNameToClassMap);
  KSRelease(self->_defaultPackageName);
  delete self->_lock;
  ks::sendSuper<void>(&Mapper::_obrt_class, self, sel<"dealloc">());
}

void registerPair(Mapper* self, Class cls, KSString* name, bool decodable) {
  if (!cls || !name) return;
  std::lock_guard<std::mutex> held(*self->_lock);
  KSMapInsert(self->_nameToClassMap, name, cls);
  KSMapInsert(self->_classToNameMap, cls, name);
  if (decodable) KSMapInsert(self->_decodableNameToClassMap, name, cls);
}

void interClass(Mapper* self, SEL, Class cls, KSString* name) { registerPair(self, cls, name, false); }

// The key without its last dot-separated part ("" when it has no dot).
KSString* withoutLastPart(KSString* name) {
  KSArray* parts = name->componentsSeparatedByString(ks::str<".">());
  uint32_t count = parts->count();
  if (count <= 1) return ks::str<"">();
  return parts->subarrayWithRange(KSRange{0, count - 1})->componentsJoinedByString(ks::str<".">());
}

KSString* lastPart(KSString* name) {
  return static_cast<KSString*>(name->componentsSeparatedByString(ks::str<".">())->lastObject());
}

KSString* firstPart(KSString* name) {
  return static_cast<KSString*>(name->componentsSeparatedByString(ks::str<".">())->objectAtIndex(0));
}

bool isKind(id object, Class cls) { return object && ks::send<BOOL>(object, sel<"isKindOfClass:">(), cls); }
bool isString(id object) { return isKind(object, KSString::class_()); }

void interPropertyList(Mapper* self, SEL, KSDictionary* plist) {
  if (!isKind(plist, KSDictionary::class_())) return;
  KSEnumerator* keys = plist->keyEnumerator();
  while (id item = keys->nextObject()) {
    if (!isString(item)) continue;
    KSString* key = static_cast<KSString*>(item);
    id value = plist->objectForKey(key);
    if (key->isEqualToString(_DefaultPackageNameKey)) {
      if (!isString(value)) continue;
      std::lock_guard<std::mutex> held(*self->_lock);
      KSString* old = self->_defaultPackageName;
      self->_defaultPackageName = ks::send<KSString*>(value, sel<"copy">());
      KSRelease(old);
    } else if (key->hasSuffix(ks::str<".Classes">())) {
      if (!isKind(value, KSArray::class_())) continue;
      KSString* package = withoutLastPart(key);
      KSArray* shortNames = static_cast<KSArray*>(value);
      for (uint32_t i = 0, n = shortNames->count(); i < n; i++) {
        id shortName = shortNames->objectAtIndex(i);
        if (!isString(shortName)) continue;
        KSString* wire = package->length()
                             ? KSString::class_()->stringWithFormat(ks::str<"%@.%@">(), package, shortName)
                             : static_cast<KSString*>(shortName);
        registerPair(self, self->_classNamed(static_cast<KSString*>(shortName)), wire, true);
      }
    } else if (key->hasSuffix(ks::str<".prefix">())) {
      // Keyed by the key's first part only, as the rule gives it.
      if (!isString(value)) continue;
      std::lock_guard<std::mutex> held(*self->_lock);
      KSMapInsert(self->_packageToPrefixMap, firstPart(key), value);
    } else if (isString(value)) {
      registerPair(self, self->_classNamed(key), static_cast<KSString*>(value), true);
    }
  }
}

Mapper* initWithContentsOfFile(Mapper* self, SEL, KSString* path) {
  self = init(self, nullptr);
  if (!self) return nil;
  KSString* text = path ? KSString::class_()->stringWithContentsOfFile(path) : nil;
  id plist = text ? text->propertyList() : nil;
  if (isKind(plist, KSDictionary::class_())) self->_interPropertyList(static_cast<KSDictionary*>(plist));
  return self;
}

Class classNamed(Mapper*, SEL, KSString* shortName) {
  if (!shortName || !shortName->length()) return nil;
  if (Class cls = KSClassFromString(shortName)) return cls;
  if (Class cls = KSClassFromString(KSString::class_()->stringWithFormat(ks::str<"OV%@">(), shortName))) return cls;
  return KSClassFromString(KSString::class_()->stringWithFormat(ks::str<"KS%@">(), shortName));
}

KSString* deprefixed(Mapper*, SEL, KSString* name) {
  if (name->hasPrefix(ks::str<"OV">()) || name->hasPrefix(ks::str<"KS">())) return name->substringFromIndex(2);
  return name;
}

KSString* depackaged(Mapper* self, SEL, KSString* name) {
  KSString* shortName = lastPart(name);
  KSString* package = withoutLastPart(name);
  KSString* prefix = nil;
  {
    std::lock_guard<std::mutex> held(*self->_lock);
    // The longest leading part of the package that has a prefix.
    while (package->length() && !prefix) {
      prefix = static_cast<KSString*>(KSMapGet(self->_packageToPrefixMap, package));
      if (!prefix) package = withoutLastPart(package);
    }
    if (prefix) KSRetain(prefix);
  }
  if (!prefix) return shortName;
  KSString* server = KSString::class_()->stringWithFormat(ks::str<"%@%@">(), prefix, ks::send<KSString*>(shortName, sel<"capitalized">()));
  KSRelease(prefix);
  return server;
}

KSString* nameForClass(Mapper* self, SEL, Class cls) {
  if (!cls) return nil;
  KSString* name = nil;
  id delegate = nil;
  KSString* package = nil;
  {
    std::lock_guard<std::mutex> held(*self->_lock);
    name = static_cast<KSString*>(KSMapGet(self->_classToNameMap, cls));
    if (name) return name->retain()->autorelease();
    if (self->_delegateRespondsToNameForClass) delegate = self->_delegate;
    package = self->_defaultPackageName ? self->_defaultPackageName->retain()->autorelease() : nil;
  }
  if (delegate) name = ks::send<KSString*>(delegate, sel<"nameForClass:">(), cls);
  if (!name && package)
    name = KSString::class_()->stringWithFormat(ks::str<"%@.%@">(), package,
                                                self->_deprefixed(KSStringFromClass(cls)));
  registerPair(self, cls, name, false);
  return name;
}

Class classForName(Mapper* self, SEL, KSString* name) {
  if (!name) return nil;
  id delegate = nil;
  {
    std::lock_guard<std::mutex> held(*self->_lock);
    if (Class cls = static_cast<Class>(KSMapGet(self->_nameToClassMap, name))) return cls;
    if (self->_delegateRespondsToClassForName) delegate = self->_delegate;
  }
  Class cls = nil;
  if (ks::send<BOOL>(name, sel<"containsSubstring:">(), ks::str<".">())) cls = KSClassFromString(self->_depackaged(name));
  if (!cls) cls = KSClassFromString(name);
  if (!cls) cls = self->_classNamed(lastPart(name));
  if (!cls && delegate) cls = ks::send<Class>(delegate, sel<"classForName:">(), name);
  registerPair(self, cls, name, false);
  return cls;
}

Class classForDecodedName(Mapper* self, SEL, KSString* name) {
  if (!name) return nil;
  std::lock_guard<std::mutex> held(*self->_lock);
  return static_cast<Class>(KSMapGet(self->_decodableNameToClassMap, name));
}

void setDelegate(Mapper* self, SEL, id delegate) {
  std::lock_guard<std::mutex> held(*self->_lock);
  self->_delegate = delegate;
  self->_delegateRespondsToClassForName = delegate && ks::send<BOOL>(delegate, sel<"respondsToSelector:">(), sel<"classForName:">());
  self->_delegateRespondsToNameForClass = delegate && ks::send<BOOL>(delegate, sel<"respondsToSelector:">(), sel<"nameForClass:">());
}

id delegate(Mapper* self, SEL) { return self->_delegate; }

KSString* defaultPackageName(Mapper* self, SEL) {
  std::lock_guard<std::mutex> held(*self->_lock);
  return self->_defaultPackageName ? self->_defaultPackageName->retain()->autorelease() : nil;
}

}  // namespace

KS_CLASS_DEFINITION(OVClassMapper, KSObject);
KS_REGISTER_CLASS(OVClassMapper,
                  {ks::method<init>("init"), ks::method<dealloc>("dealloc"),
                   ks::method<initWithContentsOfFile>("initWithContentsOfFile:"),
                   ks::method<nameForClass>("nameForClass:"), ks::method<classForName>("classForName:"),
                   ks::method<classForDecodedName>("classForDecodedName:"),
                   ks::method<setDelegate>("setDelegate:"), ks::method<delegate>("delegate"),
                   ks::method<defaultPackageName>("defaultPackageName"),
                   ks::method<classNamed>("_classNamed:"), ks::method<depackaged>("_depackaged:"),
                   ks::method<deprefixed>("_deprefixed:"), ks::method<interClass>("_interClass:withName:"),
                   ks::method<interPropertyList>("_interPropertyList:")});
