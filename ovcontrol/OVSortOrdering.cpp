// The methods of OVSortOrdering. A sort ordering never changes after its
// initializer: copies are the receiver, and its stored forms (typed
// stream, key-value archive) hold the key and the selector's name. A name
// read from a stored form is sent to whatever values get sorted, and
// archives may come from peers: the process's selector filter decides
// whether it may be, and without a filter only comparisons may; either way
// the name must take exactly one argument.
#include "ovcontrol/OVSortOrdering.h"

#include <cstring>

#include "keelson/collections/KSArray.h"
#include "keelson/objects/KSArchiver.h"
#include "keelson/objects/KSCoder.h"
#include "keelson/objects/KSRaise.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"
#include "ovcontrol/OVQualifier.h"
#include "runtime/obrt.h"
#include "ovcontrol/_OVQualifierSupport.h"

namespace {

using ks::sel;

KSString* nameOf(SEL selector) {
  return selector ? KSString::class_()->stringWithUTF8String(sel_getName(selector)) : nil;
}
bool isComparison(const char* name) {
  return std::strncmp(name, "compare", 7) == 0 || std::strncmp(name, "caseInsensitiveCompare", 22) == 0;
}

// A comparison takes the other value and nothing more: one colon, last.
bool takesOneArgument(const char* name) {
  const char* colon = std::strchr(name, ':');
  return colon && colon[1] == 0;
}

// The selector a stored form names; anything but a string names none.
SEL decodedSelector(id name) {
  if (!ks::rootFace(name)->isKindOfClass(KSString::class_())) return nullptr;
  const char* text = ks::as<KSString>(name)->UTF8String();
  OVQualifierSelectorFilter filter = OVQualifierSelectorFilterInUse();
  if (filter ? !filter(text) : !isComparison(text))
    ks::raise(KSInconsistentArchiveException, "*** sort ordering selector '%s' not allowed", text);
  if (!takesOneArgument(text))
    ks::raise(KSInconsistentArchiveException, "*** sort ordering selector '%s' does not take one argument", text);
  return sel_registerName(text);
}

id sortOrderingWithKeySelector(Class self, SEL, KSString* key, SEL selector) {
  return ks::asClass<OVSortOrdering>(self)->alloc()->initWithKey_selector(key, selector)->autorelease();
}

id initWithKeySelector(OVSortOrdering* self, SEL, KSString* key, SEL selector) {
  self = ks::sendSuper<OVSortOrdering*>(&OVSortOrdering::_obrt_class, self, sel<"init">());
  if (!self) return nil;
  self->_key = key->retain();
  self->_selector = selector;
  return self;
}

void dealloc(OVSortOrdering* self, SEL) {
  KSRelease(self->_key);  // nil in one freed because its archive was refused
  ks::sendSuper<void>(&OVSortOrdering::_obrt_class, self, sel<"dealloc">());
}

KSString* key(OVSortOrdering* self, SEL) { return self->_key; }
SEL selector(OVSortOrdering* self, SEL) { return self->_selector; }
id copy(OVSortOrdering* self, SEL) { return self->retain(); }
id copyWithZone(OVSortOrdering* self, SEL, KSZone*) { return self->retain(); }

// The array's text; it ends at a missing key as a nil-ended list would.
KSString* description(OVSortOrdering* self, SEL) {
  id items[2] = {self->_key, nameOf(self->_selector)};
  uint32_t count = items[0] ? (items[1] ? 2 : 1) : 0;
  return KSArray::class_()->arrayWithObjects_count(items, count)->description();
}

void encodeWithCoder(OVSortOrdering* self, SEL, KSCoder* coder) {
  KSString* name = nameOf(self->_selector);
  coder->encodeValuesOfObrtTypes("@@", &self->_key, &name);
}

id initWithCoder(OVSortOrdering* self, SEL, KSCoder* coder) {
  ks::FreeReceiverOnRaise guard(self);
  self = ks::sendSuper<OVSortOrdering*>(&OVSortOrdering::_obrt_class, self, sel<"init">());
  id key = nil;
  ks::DecodedObject name;
  coder->decodeValuesOfObrtTypes("@@", &key, &name.object);
  self->_key = ks::asUnchecked<KSString>(key);  // owned by the instance from here; checked below
  self->_selector = decodedSelector(name.object);
  ks::as<KSString>(key);
  guard.dismiss();
  return self;
}

// By reference, the distant-object class (when distributed objects are
// loaded) makes the proxy.
id replacementObjectForPortCoder(OVSortOrdering* self, SEL, KSCoder* coder) {
  if (!ks::send<BOOL>(coder, sel<"isByref">())) return self;
  id connection = ks::send<id>(coder, sel<"connection">());
  return ks::send<id>(obrt_getClass("KSDistantObject"), sel<"proxyWithLocal:connection:">(), static_cast<id>(self),
                      connection);
}

void encodeWithKeyValueArchiver(OVSortOrdering* self, SEL, id archiver) {
  auto* writer = ks::as<OVKeyValueArchiver>(archiver);
  writer->encodeObject_forKey(self->_key, ks::str<"key">());
  writer->encodeObject_forKey(nameOf(self->_selector), ks::str<"selectorName">());
}

id initWithKeyValueUnarchiver(OVSortOrdering* self, SEL, id unarchiver) {
  ks::FreeReceiverOnRaise guard(self);
  auto* reader = ks::as<OVKeyValueUnarchiver>(unarchiver);
  id key = reader->decodeObjectForKey(ks::str<"key">());
  if (key && !ks::rootFace(key)->isKindOfClass(KSString::class_())) key = nil;
  SEL selector = decodedSelector(reader->decodeObjectForKey(ks::str<"selectorName">()));
  guard.dismiss();
  return self->initWithKey_selector(ks::as<KSString>(key), selector);
}

}  // namespace

KS_CLASS_DEFINITION(OVSortOrdering, KSObject);
KS_REGISTER_CLASS(OVSortOrdering,
                  {ks::method<initWithKeySelector>("initWithKey:selector:"), ks::method<dealloc>("dealloc"),
                   ks::method<key>("key"), ks::method<selector>("selector"), ks::method<copy>("copy"),
                   ks::method<copyWithZone>("copyWithZone:"), ks::method<description>("description"),
                   ks::method<encodeWithCoder>("encodeWithCoder:"), ks::method<initWithCoder>("initWithCoder:"),
                   ks::method<replacementObjectForPortCoder>("replacementObjectForPortCoder:"),
                   ks::method<encodeWithKeyValueArchiver>("encodeWithKeyValueArchiver:"),
                   ks::method<initWithKeyValueUnarchiver>("initWithKeyValueUnarchiver:")},
                  {ks::method<sortOrderingWithKeySelector>("sortOrderingWithKey:selector:")},
                  {ks::ivar<&OVSortOrdering::_selector>("_selector"), ks::ivar<&OVSortOrdering::_key>("_key")});
