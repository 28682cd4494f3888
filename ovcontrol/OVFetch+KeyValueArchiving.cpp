// Key-value archiving of OVFetchSpecification and its model property-list
// form. Unarchiving sets the fields directly: no willChange is sent, the
// hints are kept as stored, and every flag reads YES only from the text
// "YES" (so an archive without "isDeep" gives a shallow fetch).
#include "keelson/collections/KSArray.h"
#include "keelson/collections/KSDictionary.h"
#include "keelson/collections/KSMutableDictionary.h"
#include "keelson/objects/KSRuntimeGlue.h"
#include "keelson/text/KSConstantString.h"
#include "keelson/text/KSString.h"
#include "ovcontrol/OVFetch.h"
#include "ovcontrol/OVKeyValueArchiver.h"
#include "ovcontrol/OVKeyValueUnarchiver.h"
#include "ovcontrol/OVQualifier.h"

namespace {

using ks::sel;

void encodeWithKeyValueArchiver(OVFetchSpecification* self, SEL, OVKeyValueArchiver* archiver) {
  archiver->encodeObject_forKey(self->_qualifier, ks::str<"qualifier">());
  archiver->encodeObject_forKey(self->_sortOrderings, ks::str<"sortOrderings">());
  archiver->encodeObject_forKey(self->_entityName, ks::str<"entityName">());
  archiver->encodeObject_forKey(self->_hints, ks::str<"hints">());
  archiver->encodeObject_forKey(self->_prefetchingRelationshipKeyPaths, ks::str<"prefetchingRelationshipKeyPaths">());
  archiver->encodeObject_forKey(self->_rawRowKeyPaths, ks::str<"rawRowKeyPaths">());
  archiver->encodeInt_forKey(static_cast<int>(self->_fetchLimit), ks::str<"fetchLimit">());
  archiver->encodeBool_forKey(self->_flags.usesDistinct, ks::str<"usesDistinct">());
  archiver->encodeBool_forKey(self->_flags.isDeep, ks::str<"isDeep">());
  archiver->encodeBool_forKey(self->_flags.locksObjects, ks::str<"locksObjects">());
  archiver->encodeBool_forKey(self->_flags.refreshesRefetchedObjects, ks::str<"refreshesRefetchedObjects">());
  archiver->encodeBool_forKey(self->_flags.promptsAfterFetchLimit, ks::str<"promptsAfterFetchLimit">());
  archiver->encodeBool_forKey(self->_flags.requiresAllQualifierBindingVariables,
                              ks::str<"requiresAllQualifierBindingVariables">());
}

// The decoded object under key, retained, when it is of face T; an entry
// of another kind raises (the instance owns what it read so far).
template <class T>
T* decoded(OVKeyValueUnarchiver* unarchiver, const char* key) {
  id object = unarchiver->decodeObjectForKey(KSString::class_()->stringWithCString(key));
  return ks::as<T>(object)->retain();
}

id initWithKeyValueUnarchiver(OVFetchSpecification* self, SEL, OVKeyValueUnarchiver* unarchiver) {
  self = self->init();
  if (!self) return self;
  self->_qualifier = decoded<OVQualifier>(unarchiver, "qualifier");
  self->_sortOrderings = decoded<KSArray>(unarchiver, "sortOrderings");
  self->_entityName = decoded<KSString>(unarchiver, "entityName");
  self->_hints = decoded<KSDictionary>(unarchiver, "hints");
  self->_prefetchingRelationshipKeyPaths = decoded<KSArray>(unarchiver, "prefetchingRelationshipKeyPaths");
  self->_rawRowKeyPaths = decoded<KSArray>(unarchiver, "rawRowKeyPaths");
  self->_fetchLimit = static_cast<uint32_t>(unarchiver->decodeIntForKey(ks::str<"fetchLimit">()));
  self->_flags.usesDistinct = unarchiver->decodeBoolForKey(ks::str<"usesDistinct">()) ? 1 : 0;
  self->_flags.isDeep = unarchiver->decodeBoolForKey(ks::str<"isDeep">()) ? 1 : 0;
  self->_flags.locksObjects = unarchiver->decodeBoolForKey(ks::str<"locksObjects">()) ? 1 : 0;
  self->_flags.refreshesRefetchedObjects = unarchiver->decodeBoolForKey(ks::str<"refreshesRefetchedObjects">()) ? 1 : 0;
  self->_flags.promptsAfterFetchLimit = unarchiver->decodeBoolForKey(ks::str<"promptsAfterFetchLimit">()) ? 1 : 0;
  self->_flags.requiresAllQualifierBindingVariables =
      unarchiver->decodeBoolForKey(ks::str<"requiresAllQualifierBindingVariables">()) ? 1 : 0;
  return self;
}

// ---- The model property-list form

// The name the model editor gives, when its application class is loaded.
KSString* nameFor(OVFetchSpecification* self) {
  if (Class modeler = KSClassFromString(ks::str<"OVModelerApp">())) {
    id name = ks::send<id>(ks::classAsObject(modeler), sel<"nameForFetchSpecification:">(), self);
    if (name && ks::rootFace(name)->isKindOfClass(KSString::class_())) return ks::as<KSString>(name);
  }
  return ks::str<"FetchSpec">();
}

void encodeIntoPropertyList(OVFetchSpecification* self, SEL, KSMutableDictionary* plist) {
  KSString* name = nameFor(self);
  OVKeyValueArchiver* archiver = OVKeyValueArchiver::class_()->alloc()->init();
  archiver->encodeObject_forKey(self, name);
  auto* entries = ks::as<KSDictionary>(archiver->dictionary()->objectForKey(name));
  plist->addEntriesFromDictionary(entries);
  archiver->release();
  plist->setObject_forKey(name, ks::str<"_OVFetchSpecificationName">());
}

id initWithPropertyList(OVFetchSpecification* self, SEL, KSDictionary* plist, id) {
  OVKeyValueUnarchiver* unarchiver = OVKeyValueUnarchiver::class_()->alloc()->initWithDictionary(plist);
  struct Release {
    OVKeyValueUnarchiver* unarchiver;
    ~Release() { unarchiver->release(); }
  } release{unarchiver};
  return self->initWithKeyValueUnarchiver(unarchiver);
}

void awakeWithPropertyList(OVFetchSpecification*, SEL, KSDictionary*) {}

}  // namespace

KS_REGISTER_CATEGORY(OVFetchSpecification, KeyValueArchiving,
                     {ks::method<encodeWithKeyValueArchiver>("encodeWithKeyValueArchiver:"),
                      ks::method<initWithKeyValueUnarchiver>("initWithKeyValueUnarchiver:")});
KS_REGISTER_CATEGORY(OVFetchSpecification, _OVPropertyListEncodingThruProperEncoding,
                     {ks::method<encodeIntoPropertyList>("encodeIntoPropertyList:"),
                      ks::method<initWithPropertyList>("initWithPropertyList:owner:"),
                      ks::method<awakeWithPropertyList>("awakeWithPropertyList:")});
